// Runs coroutines on a small multi-threaded io_context, as the program's runtime would.
#pragma once

#include <future>
#include <thread>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

namespace vessa::testing {

class AsyncRunner {
public:
    explicit AsyncRunner(int threads = 4)
        : work_(context_.get_executor())
    {
        for (int index = 0; index < threads; ++index) {
            threads_.emplace_back([this] { context_.run(); });
        }
    }
    ~AsyncRunner()
    {
        work_.reset();
        context_.stop();
        for (auto& thread : threads_) {
            thread.join();
        }
    }

    boost::asio::any_io_executor executor() { return context_.get_executor(); }

    // Starts `task` on the context; the future answers its result.
    template <class T>
    std::future<T> spawn(boost::asio::awaitable<T> task)
    {
        return boost::asio::co_spawn(context_, std::move(task), boost::asio::use_future);
    }

    template <class T>
    T run(boost::asio::awaitable<T> task)
    {
        return spawn(std::move(task)).get();
    }

private:
    boost::asio::io_context context_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
    std::vector<std::thread> threads_;
};

} // namespace vessa::testing
