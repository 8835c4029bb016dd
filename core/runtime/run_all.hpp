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
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/runtime/runtime.hpp"

namespace vessa {

namespace detail {

// The group is awaited in a strand of the caller's executor while the tasks run on the executor
// itself. Asio (1.81) initiates a ranged parallel group from inside a frame that the group's
// completion frees: when the last task finished on another thread before the initiation had
// returned, that thread freed the frame under the initiating one. In a strand the completion
// waits until the initiation has left it.
template <class T>
boost::asio::awaitable<std::vector<T>> run_all_from_strand(boost::asio::any_io_executor executor,
    std::vector<boost::asio::awaitable<T>> tasks)
{
    using Operation = decltype(boost::asio::co_spawn(
        executor, with_optional_result(std::move(tasks.front())), boost::asio::deferred));
    std::vector<Operation> operations;
    operations.reserve(tasks.size());
    for (auto& task : tasks) {
        operations.push_back(boost::asio::co_spawn(executor, with_optional_result(std::move(task)), boost::asio::deferred));
    }
    auto [order, errors, values] =
        co_await boost::asio::experimental::make_parallel_group(std::move(operations))
            .async_wait(boost::asio::experimental::wait_for_all(), boost::asio::use_awaitable);
    for (const auto& error : errors) {
        if (error) {
            std::rethrow_exception(error);
        }
    }
    std::vector<T> results;
    results.reserve(values.size());
    for (auto& value : values) {
        results.push_back(std::move(*value));
    }
    co_return results;
}

} // namespace detail

// Runs every task concurrently on the caller's executor (in parallel across the runtime's threads,
// or interleaved when the caller runs in a strand) and returns their results in input order once
// all have finished. If any task throws, the first exception in input order is rethrown after all
// have finished. Cancelling the caller cancels every task.
template <class T>
boost::asio::awaitable<std::vector<T>> run_all(std::vector<boost::asio::awaitable<T>> tasks)
{
    if (tasks.empty()) {
        co_return std::vector<T>{};
    }
    const auto executor = co_await boost::asio::this_coro::executor;
    co_return co_await boost::asio::co_spawn(boost::asio::make_strand(executor),
        detail::run_all_from_strand(executor, std::move(tasks)), boost::asio::use_awaitable);
}

// The same for tasks without a result.
boost::asio::awaitable<void> run_all(std::vector<boost::asio::awaitable<void>> tasks);

} // namespace vessa
