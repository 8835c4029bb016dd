// Runtime: the process's async runtime. A multi-threaded io_context runs every coroutine (commands,
// the monitor loop, tool runs and streams); a separate thread pool runs blocking work (ICMP echoes
// through blocking calls, file and database work, child processes, getaddrinfo) so that it never
// stalls the I/O threads. Created once at start-up, stopped and joined when destroyed.
//
// Coroutines find the blocking pool through their executor (see blocking.hpp), so code below the
// runtime needs no handle to it.
#pragma once

#include <cstddef>
#include <atomic>
#include <exception>
#include <mutex>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

namespace vessa {

namespace detail {

// co_spawn hands a default-constructed T to its handler when the task throws, so it needs a
// default constructor; spawning this wrapper instead lifts that demand from our callers' types.
template <class T>
boost::asio::awaitable<std::optional<T>> with_optional_result(boost::asio::awaitable<T> task)
{
    // Awaited into a local first, as in end_of (time_limit.hpp): GCC 12 and co_await inside the
    // expression of a co_return do not mix safely.
    T value = co_await std::move(task);
    co_return std::optional<T>(std::move(value));
}

} // namespace detail

struct RuntimeOptions {
    // Threads running the io_context; 0 means the hardware concurrency, at most 4 (the coroutines
    // wait on the network far more than they compute). Never fewer than 2, so that a coroutine
    // that blocks by mistake cannot stall every other one.
    std::size_t io_threads = 0;
    // The most threads the blocking pool grows to. Echoes wait up to their time-out on a thread
    // each, so the pool may grow wide; it starts with two and adds threads only when every one it
    // has may be busy.
    std::size_t blocking_threads = 64;
};

// The blocking pool: a thread pool that starts small and grows on demand up to its limit. Each
// job handed to it is counted from when it is posted until it ends; when a post finds as many
// jobs out as threads, a thread is added first. Added threads stay until the pool stops.
class BlockingPool {
public:
    explicit BlockingPool(std::size_t most_threads);
    ~BlockingPool();
    BlockingPool(const BlockingPool&) = delete;
    BlockingPool& operator=(const BlockingPool&) = delete;

    boost::asio::thread_pool& context() { return pool_; }
    boost::asio::any_io_executor executor() { return pool_.get_executor(); }
    std::size_t thread_count() const;

    // Around every job: before it is handed to the pool, and when it has ended.
    void job_posted();
    void job_ended();

    // Stops the pool: running jobs finish, queued ones are dropped; joins every thread.
    void stop_and_join();

private:
    boost::asio::thread_pool pool_;
    mutable std::mutex mutex_;
    std::vector<std::thread> added_;  // guarded by mutex_
    std::size_t threads_;             // guarded by mutex_
    const std::size_t most_;
    bool stopped_ = false;            // guarded by mutex_
    std::atomic<std::size_t> outstanding_{0};
};

// Runs `task` on `executor` without awaiting it. An exception that escapes the task is caught at
// this edge and written to the error log with `name`; it never ends the process.
// Beware lambda coroutines: their captures live in the lambda object, not in the coroutine frame,
// so `spawn_detached(ex, [&] -> awaitable<void> {...}(), ...)` reads a dead temporary after the
// first suspension. Pass what the task needs as parameters (they are copied into the frame).
void spawn_detached(const boost::asio::any_io_executor& executor, boost::asio::awaitable<void> task,
                    std::string name);

// Writes "task NAME failed: WHAT" to the error log. Used at the edges where a task's exception is
// dropped (detached tasks, blocking jobs whose waiter has given up).
void log_task_failure(std::string_view name, std::exception_ptr error);

class Runtime {
public:
    explicit Runtime(RuntimeOptions options = {});
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    boost::asio::any_io_executor executor();
    boost::asio::any_io_executor blocking_executor();
    std::size_t io_thread_count() const { return io_threads_.size(); }
    std::size_t blocking_thread_count() const { return pool_.thread_count(); }
    // Which of the runtime's threads the caller is on (for assertions and tests).
    bool running_in_io_thread() { return io_.get_executor().running_in_this_thread(); }
    bool running_in_blocking_pool() { return pool_.context().get_executor().running_in_this_thread(); }

    void spawn_detached(boost::asio::awaitable<void> task, std::string name);

    // Runs `task` on the io_context and waits for its result on the calling thread; an exception
    // from the task is rethrown here. For start-up, shutdown and tests: never call it from a thread
    // of this runtime (it would wait for itself) nor after stop(); both throw std::logic_error.
    template <class T>
    T block_on(boost::asio::awaitable<T> task);

    // Stops the io_context and joins its threads, then lets running blocking jobs finish and joins
    // the pool. Coroutines still suspended are destroyed with the runtime. Idempotent.
    void stop();

private:
    void refuse_own_thread() const;

    // Declared before the pool: queued blocking jobs hold coroutine frames whose timers and
    // channels belong to the io_context, so the pool must be destroyed first.
    boost::asio::io_context io_;
    BlockingPool pool_;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> keep_running_;
    std::vector<std::thread> io_threads_;
    bool stopped_ = false;
};

template <class T>
T Runtime::block_on(boost::asio::awaitable<T> task)
{
    refuse_own_thread();
    std::promise<T> promise;
    auto result = promise.get_future();
    if constexpr (std::is_void_v<T>) {
        boost::asio::co_spawn(io_, std::move(task), [&promise](std::exception_ptr error) {
            if (error) {
                promise.set_exception(error);
            } else {
                promise.set_value();
            }
        });
    } else {
        boost::asio::co_spawn(io_, detail::with_optional_result(std::move(task)),
                              [&promise](std::exception_ptr error, std::optional<T> value) {
                                  if (error) {
                                      promise.set_exception(error);
                                  } else {
                                      promise.set_value(std::move(*value));
                                  }
                              });
    }
    return result.get();
}

} // namespace vessa
