// Running several coroutines at once and collecting their results.
#pragma once

#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/runtime/runtime.hpp"

namespace vessa {

// Runs every task concurrently on the caller's executor (in parallel across the runtime's threads,
// or interleaved when the caller runs in a strand) and returns their results in input order once
// all have finished. If any task throws, the first exception in input order is rethrown after all
// have finished. Cancelling the caller cancels every task.
template <class T>
boost::asio::awaitable<std::vector<T>> run_all(std::vector<boost::asio::awaitable<T>> tasks)
{
    std::vector<T> results;
    if (tasks.empty()) {
        co_return results;
    }
    const auto executor = co_await boost::asio::this_coro::executor;
    using Operation = decltype(boost::asio::co_spawn(
        executor, detail::with_optional_result(std::move(tasks.front())), boost::asio::deferred));
    std::vector<Operation> operations;
    operations.reserve(tasks.size());
    for (auto& task : tasks) {
        operations.push_back(boost::asio::co_spawn(
            executor, detail::with_optional_result(std::move(task)), boost::asio::deferred));
    }
    auto [order, errors, values] =
        co_await boost::asio::experimental::make_parallel_group(std::move(operations))
            .async_wait(boost::asio::experimental::wait_for_all(), boost::asio::use_awaitable);
    for (const auto& error : errors) {
        if (error) {
            std::rethrow_exception(error);
        }
    }
    results.reserve(values.size());
    for (auto& value : values) {
        results.push_back(std::move(*value));
    }
    co_return results;
}

// The same for tasks without a result.
boost::asio::awaitable<void> run_all(std::vector<boost::asio::awaitable<void>> tasks);

} // namespace vessa
