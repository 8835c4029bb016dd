// Waiting with a time limit, and sleeping, inside coroutines.
#pragma once

#include <chrono>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/runtime/runtime.hpp"
#include "core/runtime/serialized.hpp"

namespace vessa {

// Suspends the coroutine for `duration` on its own executor. Cancellation ends the sleep early by
// throwing boost::system::system_error (operation_aborted), like any other cancelled operation.
boost::asio::awaitable<void> sleep_for(std::chrono::steady_clock::duration duration);

namespace detail {

// A task's end as a value. The `||` operator waits for the first *successful* operation, so a task
// that throws would otherwise be ignored until the timer fired.
template <class T>
struct TaskEnd {
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>> value;
};

template <class T>
boost::asio::awaitable<TaskEnd<T>> end_of(boost::asio::awaitable<T> task)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            co_return TaskEnd<T>{nullptr, std::monostate{}};
        } else {
            // Awaited into a local first: GCC 12 miscompiles a co_await inside the braces of a
            // co_returned aggregate, leaving a short string's pointer aimed at this frame.
            T value = co_await std::move(task);
            co_return TaskEnd<T>{nullptr, std::move(value)};
        }
    } catch (...) {
        co_return TaskEnd<T>{std::current_exception(), std::nullopt};
    }
}

} // namespace detail

namespace detail {

template <class T>
using LimitedResult = std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>;

enum class LateResult { dropped, kept };

// with_time_limit on the caller's own executor, which must be a strand (see serialized.hpp).
//
// The task and the timer run as a group that waits for the first to finish, cancels the other and
// then waits for it too. Both are spawned on this strand, so that both complete here: a timer's bare
// completion would run on any thread and cancel the task from there.
template <class T>
boost::asio::awaitable<LimitedResult<T>> with_time_limit_here(std::chrono::steady_clock::duration limit,
    boost::asio::awaitable<T> task, LateResult late)
{
    const auto executor = co_await boost::asio::this_coro::executor;
    boost::asio::steady_timer timer(executor, limit);
    auto [order, spawn_error, end, timer_end] =
        co_await boost::asio::experimental::make_parallel_group(
            boost::asio::co_spawn(executor, detail::end_of(std::move(task)), boost::asio::deferred),
            boost::asio::co_spawn(executor, timer.async_wait(boost::asio::use_awaitable), boost::asio::deferred))
            .async_wait(boost::asio::experimental::wait_for_one(), boost::asio::use_awaitable);
    static_cast<void>(timer_end); // the timer matters only by its place in `order`
    const bool in_time = order[0] == 0 || (late == LateResult::kept && end.value);
    if (!in_time) {
        if constexpr (std::is_void_v<T>) {
            co_return false;
        } else {
            co_return std::nullopt;
        }
    }
    if (spawn_error || end.error) {
        std::rethrow_exception(spawn_error ? spawn_error : end.error);
    }
    if constexpr (std::is_void_v<T>) {
        co_return true;
    } else {
        co_return std::move(end.value);
    }
}

} // namespace detail

// Runs `task` and gives up after `limit`: returns its result, or nullopt when the limit passed
// first (true/false for a task of void). Giving up cancels the task and then waits for it to
// return, so `task` must be made of cancellable operations (timers, sockets, channels, other
// coroutines of those). run_blocking ignores cancellation: for blocking work with a time limit use
// run_blocking_with_limit. An exception from the task before the limit is rethrown at once.
// The race runs on a strand (in place when the caller already is on one).
//
// A task that takes something (a value out of a channel, a datagram off a socket) can have taken
// it just as the limit passes; the result is then dropped here. Such waits use
// receive_with_time_limit.
template <class T>
boost::asio::awaitable<detail::LimitedResult<T>> with_time_limit(std::chrono::steady_clock::duration limit,
    boost::asio::awaitable<T> task)
{
    auto result = co_await serialized(detail::with_time_limit_here(limit, std::move(task), detail::LateResult::dropped));
    co_return result;
}

// with_time_limit for a task that takes something and throws when cancelled (a channel's or a
// socket's receive): a result the task completed with as the limit passed is returned, not lost.
// Not for a task that turns cancellation into a result (an `as_tuple` token, a coroutine that
// catches): that result would be taken for an answer.
template <class T>
boost::asio::awaitable<detail::LimitedResult<T>> receive_with_time_limit(std::chrono::steady_clock::duration limit,
    boost::asio::awaitable<T> receive)
{
    auto result = co_await serialized(detail::with_time_limit_here(limit, std::move(receive), detail::LateResult::kept));
    co_return result;
}

} // namespace vessa
