#include "core/runtime/runtime.hpp"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include <boost/asio/execution/context.hpp>
#include <boost/asio/execution_context.hpp>
#include <boost/asio/query.hpp>

#include "core/runtime/blocking.hpp"

namespace vessa {
namespace {

// Registered on the runtime's io_context and on its pool, so that a coroutine finds the blocking
// pool from its own executor instead of through a global.
class BlockingPoolLink : public boost::asio::execution_context::service {
public:
    static boost::asio::execution_context::id id;

    // use_service demands this form; it is never reached, because the link is only looked up after
    // has_service found it.
    explicit BlockingPoolLink(boost::asio::execution_context& owner) : service(owner) {}

    BlockingPoolLink(boost::asio::execution_context& owner, BlockingPool* pool) : service(owner), pool_(pool) {}

    BlockingPool& pool() const { return *pool_; }

private:
    void shutdown() override {}

    BlockingPool* pool_ = nullptr;
};

boost::asio::execution_context::id BlockingPoolLink::id;

std::size_t io_thread_count_for(std::size_t requested)
{
    const std::size_t wanted = requested != 0 ? requested : std::min<std::size_t>(std::thread::hardware_concurrency(), 4);
    return std::max<std::size_t>(wanted, 2);
}

constexpr std::size_t kBlockingThreadsAtStart = 2;

} // namespace

void log_task_failure(std::string_view name, std::exception_ptr error)
{
    std::string what = "unknown exception";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    // One write per line, so that lines of concurrent tasks do not interleave.
    std::fprintf(stderr, "vessa: task %.*s failed: %s\n", static_cast<int>(name.size()), name.data(), what.c_str());
}

void spawn_detached(const boost::asio::any_io_executor& executor, boost::asio::awaitable<void> task,
                    std::string name)
{
    boost::asio::co_spawn(executor, std::move(task), [name = std::move(name)](std::exception_ptr error) {
        if (error) {
            log_task_failure(name, error);
        }
    });
}

BlockingPool& blocking_pool_for(const boost::asio::any_io_executor& executor)
{
    auto& context = boost::asio::query(executor, boost::asio::execution::context);
    if (!boost::asio::has_service<BlockingPoolLink>(context)) {
        throw std::logic_error("blocking work needs a coroutine running on the runtime");
    }
    return boost::asio::use_service<BlockingPoolLink>(context).pool();
}

boost::asio::any_io_executor blocking_pool_of(const boost::asio::any_io_executor& executor)
{
    return blocking_pool_for(executor).executor();
}

BlockingPool::BlockingPool(std::size_t most_threads)
    : pool_(std::min(kBlockingThreadsAtStart, std::max<std::size_t>(most_threads, 1))),
      threads_(std::min(kBlockingThreadsAtStart, std::max<std::size_t>(most_threads, 1))),
      most_(std::max<std::size_t>(most_threads, 1))
{
}

BlockingPool::~BlockingPool()
{
    stop_and_join();
}

std::size_t BlockingPool::thread_count() const
{
    const std::lock_guard lock(mutex_);
    return threads_;
}

void BlockingPool::job_posted()
{
    const std::size_t out = outstanding_.fetch_add(1, std::memory_order_acq_rel) + 1;
    const std::lock_guard lock(mutex_);
    if (out > threads_ && threads_ < most_ && !stopped_) {
        ++threads_;
        added_.emplace_back([this] { pool_.attach(); });
    }
}

void BlockingPool::job_ended()
{
    outstanding_.fetch_sub(1, std::memory_order_acq_rel);
}

void BlockingPool::stop_and_join()
{
    std::vector<std::thread> added;
    {
        const std::lock_guard lock(mutex_);
        if (stopped_) {
            return;
        }
        stopped_ = true;
        added = std::move(added_);
    }
    // Jobs already running finish (a pool thread cannot be interrupted); queued ones are dropped.
    pool_.stop();
    for (auto& thread : added) {
        thread.join();
    }
    pool_.join();
}

Runtime::Runtime(RuntimeOptions options)
    : pool_(options.blocking_threads), keep_running_(io_.get_executor())
{
    boost::asio::make_service<BlockingPoolLink>(io_, &pool_);
    boost::asio::make_service<BlockingPoolLink>(pool_.context(), &pool_);

    const std::size_t count = io_thread_count_for(options.io_threads);
    io_threads_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        io_threads_.emplace_back([this] {
            // A throwing completion handler must not take the process down with it: log it and
            // keep serving the other tasks.
            for (;;) {
                try {
                    io_.run();
                    return;
                } catch (...) {
                    log_task_failure("io handler", std::current_exception());
                }
            }
        });
    }
}

Runtime::~Runtime()
{
    stop();
}

boost::asio::any_io_executor Runtime::executor()
{
    return io_.get_executor();
}

boost::asio::any_io_executor Runtime::blocking_executor()
{
    return pool_.executor();
}

void Runtime::spawn_detached(boost::asio::awaitable<void> task, std::string name)
{
    vessa::spawn_detached(executor(), std::move(task), std::move(name));
}

void Runtime::refuse_own_thread() const
{
    if (stopped_) {
        throw std::logic_error("Runtime::block_on called after stop");
    }
    const auto self = std::this_thread::get_id();
    for (const auto& thread : io_threads_) {
        if (thread.get_id() == self) {
            throw std::logic_error("Runtime::block_on called from one of its own threads");
        }
    }
}

void Runtime::stop()
{
    if (stopped_) {
        return;
    }
    stopped_ = true;
    keep_running_.reset();
    io_.stop();
    for (auto& thread : io_threads_) {
        thread.join();
    }
    pool_.stop_and_join();
}

} // namespace vessa
