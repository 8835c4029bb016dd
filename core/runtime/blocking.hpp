// Running blocking work (system calls that wait: ICMP echoes, getaddrinfo, file and database work,
// child processes) on the runtime's blocking pool, awaited from a coroutine.
//
// Two traps shape these helpers:
//   - `co_await post(pool, use_awaitable)` hops to the pool but resumes on the I/O thread at once,
//     so the "blocking" code after it runs on the I/O thread and every such job is serialised;
//     `run_blocking` co_spawns the job onto the pool instead.
//   - Racing a pool job against a timer (`job || timer`) still waits for the job, and cancelling a
//     co_spawned job mid-flight can end the process; `run_blocking_with_limit` therefore detaches
//     the job and waits on a one-slot channel against the timer, and the late result is dropped.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/runtime/runtime.hpp"
#include "core/runtime/serialized.hpp"

namespace vessa {

// The blocking pool of the runtime that owns `executor` (an executor of its io_context, a strand
// of it, or of the pool itself). Throws std::logic_error for an executor of any other context.
boost::asio::any_io_executor blocking_pool_of(const boost::asio::any_io_executor& executor);
// The same pool itself, for code that hands it jobs (through post_blocking, so it can grow).
BlockingPool& blocking_pool_for(const boost::asio::any_io_executor& executor);

namespace detail {

// Counts one job as out from its post until it ends (see BlockingPool).
class BlockingJobEnd {
public:
    explicit BlockingJobEnd(BlockingPool* pool) : pool_(pool) {}
    BlockingJobEnd(const BlockingJobEnd&) = delete;
    BlockingJobEnd& operator=(const BlockingJobEnd&) = delete;
    ~BlockingJobEnd() { pool_->job_ended(); }

private:
    BlockingPool* pool_;
};

} // namespace detail

// Hands `job` to the blocking pool of the runtime that owns `executor`, without waiting for it.
template <class Job>
void post_blocking(const boost::asio::any_io_executor& executor, Job job)
{
    BlockingPool& pool = blocking_pool_for(executor);
    pool.job_posted();
    boost::asio::post(pool.executor(), [pool = &pool, job = std::move(job)]() mutable {
        const detail::BlockingJobEnd end(pool);
        job();
    });
}

// Runs `fn()` on the blocking pool and resumes the awaiting coroutine on its own executor (the
// same strand, if it runs in one) with fn's result. Jobs run concurrently, one pool thread each.
//
// An exception thrown by fn is rethrown inside the awaiting coroutine, and only there; a job that
// can fail in an expected way should return Result<T> instead.
//
// The wait ignores cancellation: the job always runs to its end and its result is always
// delivered, so `with_time_limit(d, run_blocking(fn))` returns nullopt only after fn has returned.
// Use run_blocking_with_limit to stop waiting for a job that may hang.
//
// Make a job that captures anything with a destructor (a std::string, a vector) a named value
// before the co_await: GCC 12 mishandles a lambda made inside a co_await expression, and its
// captures are freed wrongly.
//     auto job = [host] { return resolve(host); };
//     auto address = co_await run_blocking(std::move(job));
template <class Fn, class R = std::invoke_result_t<Fn&>>
boost::asio::awaitable<R> run_blocking(Fn fn)
{
    BlockingPool* pool = &blocking_pool_for(co_await boost::asio::this_coro::executor);
    // The empty slot keeps the caller's cancellation away from the spawned job (see above).
    auto token =
        boost::asio::bind_cancellation_slot(boost::asio::cancellation_slot(), boost::asio::use_awaitable);
    // The job lambda captures only a pointer to fn, which lives in this frame until the job has
    // ended: g++ 12 destroys the spawned function object twice, so its captures must be trivial.
    Fn* job = &fn;
    pool->job_posted();
    if constexpr (std::is_void_v<R>) {
        co_await boost::asio::co_spawn(
            pool->executor(), [job, pool]() -> boost::asio::awaitable<void> {
                const detail::BlockingJobEnd end(pool);
                std::invoke(*job);
                co_return;
            },
            token);
    } else {
        // Spawned as optional<R>, because co_spawn default-constructs the result of a job that throws.
        auto result = co_await boost::asio::co_spawn(
            pool->executor(), [job, pool]() -> boost::asio::awaitable<std::optional<R>> {
                const detail::BlockingJobEnd end(pool);
                co_return std::optional<R>(std::invoke(*job));
            },
            token);
        co_return std::move(*result);
    }
}

namespace detail {

template <class R>
using BlockingValue = std::conditional_t<std::is_void_v<R>, std::monostate, R>;

// A struct, not a bare variant: the awaitable operators would flatten a variant into their own.
// The error comes first because a channel default-constructs its payload when it fails a receive.
template <class R>
struct BlockingOutcome {
    std::variant<std::exception_ptr, BlockingValue<R>> error_or_value;
};

template <class R>
using BlockingChannel =
    boost::asio::experimental::concurrent_channel<void(boost::system::error_code, BlockingOutcome<R>)>;

template <class R, class Fn>
BlockingOutcome<R> run_caught(Fn& fn)
{
    try {
        if constexpr (std::is_void_v<R>) {
            std::invoke(fn);
            return {BlockingValue<R>{}};
        } else {
            return {std::variant<std::exception_ptr, R>(std::in_place_index<1>, std::invoke(fn))};
        }
    } catch (...) {
        return {std::current_exception()};
    }
}

} // namespace detail

namespace detail {

template <class R>
using LimitedBlockingResult = std::conditional_t<std::is_void_v<R>, bool, std::optional<R>>;

// run_blocking_with_limit on the caller's own executor, which must be a strand.
template <class Fn, class R = std::invoke_result_t<Fn&>>
boost::asio::awaitable<LimitedBlockingResult<R>> run_blocking_with_limit_here(
    std::chrono::steady_clock::duration limit, Fn fn)
{
    using namespace boost::asio::experimental::awaitable_operators;
    using Channel = detail::BlockingChannel<R>;

    const auto executor = co_await boost::asio::this_coro::executor;
    auto channel = std::make_shared<Channel>(executor, 1);
    post_blocking(executor, [channel, fn = std::move(fn)]() mutable {
        auto outcome = detail::run_caught<R>(fn);
        // Refused once the waiter has closed the channel: the result is not wanted any more.
        if (!channel->try_send(boost::system::error_code{}, std::move(outcome))) {
            if (auto* error = std::get_if<std::exception_ptr>(&outcome.error_or_value)) {
                log_task_failure("blocking job past its time limit", *error);
            }
        }
    });

    // Closing the channel on every way out (result, limit, cancellation) tells a late job that its
    // result is not wanted; the buffered result, if any, dies with the last owner of the channel.
    struct CloseOnExit {
        Channel& channel;
        ~CloseOnExit() { channel.close(); }
    } close_on_exit{*channel};

    boost::asio::steady_timer timer(executor, limit);
    auto first = co_await (channel->async_receive(boost::asio::use_awaitable) ||
                           timer.async_wait(boost::asio::use_awaitable));
    if (first.index() == 1) {
        if constexpr (std::is_void_v<R>) {
            co_return false;
        } else {
            co_return std::nullopt;
        }
    }
    auto& outcome = std::get<0>(first).error_or_value;
    if (auto* error = std::get_if<std::exception_ptr>(&outcome)) {
        std::rethrow_exception(*error);
    }
    if constexpr (std::is_void_v<R>) {
        co_return true;
    } else {
        co_return std::optional<R>(std::move(std::get<1>(outcome)));
    }
}

} // namespace detail

// Runs `fn()` on the blocking pool and waits at most `limit` for it. Returns its result, or
// nullopt when the limit passed first (or true/false when fn returns void). A job that outlives
// the limit keeps running on its pool thread; its result is destroyed there when it ends, and an
// exception it throws then is logged. An exception thrown in time is rethrown in the awaiting
// coroutine. Cancelling the awaiting coroutine stops the wait the same way as the limit does.
//
// fn must own what it uses (capture by value): it may run on after the caller has gone.
// The wait runs on a strand, in place when the caller is on one.
template <class Fn, class R = std::invoke_result_t<Fn&>>
boost::asio::awaitable<detail::LimitedBlockingResult<R>> run_blocking_with_limit(
    std::chrono::steady_clock::duration limit, Fn fn)
{
    auto result = co_await serialized(detail::run_blocking_with_limit_here<Fn, R>(limit, std::move(fn)));
    co_return result;
}

} // namespace vessa
