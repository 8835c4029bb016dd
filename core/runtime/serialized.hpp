// Running a coroutine where the completions of everything it awaits are serialised.
//
// Asio's awaitable operators (`a || b`) and parallel groups emit cancellation to the other
// operations from the completion handler of the first one. On the runtime's multi-threaded
// io_context those completions can run at the same time on two threads, and the emit then races
// with the other operation tearing down its cancellation slot (AddressSanitizer shows a
// use-after-free there). In a strand the completions run one after another, so the helpers that
// race operations (with_time_limit, run_blocking_with_limit) and every task of run_all run in one.
#pragma once

#include <type_traits>

#include <optional>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/runtime/runtime.hpp"

namespace vessa {

// True when `executor` is a strand (of any executor), so its completions never overlap.
bool is_strand(const boost::asio::any_io_executor& executor);

// Runs `task` to its end on a strand of the caller's executor, or in place when the caller
// already runs in one. The caller's cancellation reaches the task.
template <class T>
boost::asio::awaitable<T> serialized(boost::asio::awaitable<T> task)
{
    const auto executor = co_await boost::asio::this_coro::executor;
    if (is_strand(executor)) {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            co_return;
        } else {
            T value = co_await std::move(task);
            co_return value;
        }
    }
    if constexpr (std::is_void_v<T>) {
        co_await boost::asio::co_spawn(boost::asio::make_strand(executor), std::move(task), boost::asio::use_awaitable);
    } else {
        auto value = co_await boost::asio::co_spawn(boost::asio::make_strand(executor),
            detail::with_optional_result(std::move(task)), boost::asio::use_awaitable);
        co_return std::move(*value);
    }
}

} // namespace vessa
