// Waiting with a time limit, and sleeping, inside coroutines.
#pragma once

#include <chrono>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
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

// with_time_limit on the caller's own executor, which must be a strand (see serialized.hpp).
template <class T>
boost::asio::awaitable<LimitedResult<T>> with_time_limit_here(std::chrono::steady_clock::duration limit,
    boost::asio::awaitable<T> task)
{
    using namespace boost::asio::experimental::awaitable_operators;
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, limit);
    auto first = co_await (detail::end_of(std::move(task)) || timer.async_wait(boost::asio::use_awaitable));
    if (first.index() == 1) {
        if constexpr (std::is_void_v<T>) {
            co_return false;
        } else {
            co_return std::nullopt;
        }
    }
    auto& end = std::get<0>(first);
    if (end.error) {
        std::rethrow_exception(end.error);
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
template <class T>
boost::asio::awaitable<detail::LimitedResult<T>> with_time_limit(std::chrono::steady_clock::duration limit,
    boost::asio::awaitable<T> task)
{
    auto result = co_await serialized(detail::with_time_limit_here(limit, std::move(task)));
    co_return result;
}

} // namespace vessa
