// Running several coroutines at once and collecting their results.
#pragma once

#include <boost/asio/this_coro.hpp>

#include <atomic>
#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/strand.hpp>

#include "core/runtime/runtime.hpp"

namespace vessa {

namespace detail {

// What the tasks of one run_all share with the waiting caller. Each task runs on a strand of its
// own (see serialized.hpp for why the completions inside one task must never overlap), and its
// cancellation signal is only ever emitted on that strand. The last task to end wakes the caller;
// the caller waits for that even when it is cancelled, because the tasks may use its frame.
class TaskJoin : public std::enable_shared_from_this<TaskJoin> {
public:
    TaskJoin(const boost::asio::any_io_executor& executor, std::size_t count);

    std::size_t size() const { return lanes_.size(); }
    const boost::asio::strand<boost::asio::any_io_executor>& strand(std::size_t index) const;
    boost::asio::cancellation_slot slot(std::size_t index);

    // Called once per task, from its strand, after its outcome is stored.
    void task_ended(std::size_t index, std::exception_ptr error);
    // Emits `type` to every task, each on its own strand; safe from any thread.
    void cancel_all(boost::asio::cancellation_type type);
    // Waits for every task to end, forwarding the caller's cancellation to the tasks meanwhile;
    // then rethrows the first task exception in input order.
    boost::asio::awaitable<void> wait();

private:
    struct Lane {
        explicit Lane(const boost::asio::any_io_executor& executor);
        boost::asio::strand<boost::asio::any_io_executor> strand;
        boost::asio::cancellation_signal signal;
        std::exception_ptr error;
    };
    using Done = boost::asio::experimental::concurrent_channel<void(boost::system::error_code)>;

    std::vector<std::unique_ptr<Lane>> lanes_;
    std::atomic<std::size_t> remaining_;
    Done done_;
};

// Runs one task of a run_all and stores its value in its slot. The value goes into the slot from
// inside the coroutine, so that co_spawn's completion carries no value (its failure path would
// default-construct one).
template <class T>
boost::asio::awaitable<void> store_result(boost::asio::awaitable<T> task,
    std::shared_ptr<std::vector<std::optional<T>>> values, std::size_t index)
{
    T value = co_await std::move(task);
    (*values)[index].emplace(std::move(value));
}

} // namespace detail

// Runs every task concurrently (each on its own strand of the caller's executor, so in parallel
// across the runtime's threads) and returns their results in input order once all have finished.
// If any task throws, the first exception in input order is rethrown after all have finished.
// Cancelling the caller cancels every task, and still waits for all of them to end.
template <class T>
boost::asio::awaitable<std::vector<T>> run_all(std::vector<boost::asio::awaitable<T>> tasks)
{
    if (tasks.empty()) {
        co_return std::vector<T>{};
    }
    const auto executor = co_await boost::asio::this_coro::executor;
    auto join = std::make_shared<detail::TaskJoin>(executor, tasks.size());
    auto values = std::make_shared<std::vector<std::optional<T>>>(tasks.size());
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        boost::asio::co_spawn(join->strand(i), detail::store_result(std::move(tasks[i]), values, i),
            boost::asio::bind_cancellation_slot(join->slot(i),
                [join, i](std::exception_ptr error) { join->task_ended(i, error); }));
    }
    co_await join->wait();
    std::vector<T> results;
    results.reserve(values->size());
    for (auto& value : *values) {
        results.push_back(std::move(*value));
    }
    co_return results;
}

// The same for tasks without a result.
boost::asio::awaitable<void> run_all(std::vector<boost::asio::awaitable<void>> tasks);

} // namespace vessa
