#include "core/runtime/run_all.hpp"

namespace vessa {

namespace {

// Awaited in a strand for the reason given in the header.
boost::asio::awaitable<void> run_all_from_strand(boost::asio::any_io_executor executor,
    std::vector<boost::asio::awaitable<void>> tasks)
{
    using Operation = decltype(boost::asio::co_spawn(executor, std::move(tasks.front()), boost::asio::deferred));
    std::vector<Operation> operations;
    operations.reserve(tasks.size());
    for (auto& task : tasks) {
        operations.push_back(boost::asio::co_spawn(executor, std::move(task), boost::asio::deferred));
    }
    auto [order, errors] = co_await boost::asio::experimental::make_parallel_group(std::move(operations))
                               .async_wait(boost::asio::experimental::wait_for_all(), boost::asio::use_awaitable);
    for (const auto& error : errors) {
        if (error) {
            std::rethrow_exception(error);
        }
    }
}

} // namespace

boost::asio::awaitable<void> run_all(std::vector<boost::asio::awaitable<void>> tasks)
{
    if (tasks.empty()) {
        co_return;
    }
    const auto executor = co_await boost::asio::this_coro::executor;
    co_await boost::asio::co_spawn(boost::asio::make_strand(executor), run_all_from_strand(executor, std::move(tasks)),
        boost::asio::use_awaitable);
}

} // namespace vessa
