#include "core/runtime/run_all.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace vessa {

namespace detail {

TaskJoin::Lane::Lane(const boost::asio::any_io_executor& executor) : strand(boost::asio::make_strand(executor)) {}

TaskJoin::TaskJoin(const boost::asio::any_io_executor& executor, std::size_t count)
    : remaining_(count), done_(executor, 1)
{
    lanes_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        lanes_.push_back(std::make_unique<Lane>(executor));
    }
}

const boost::asio::strand<boost::asio::any_io_executor>& TaskJoin::strand(std::size_t index) const
{
    return lanes_[index]->strand;
}

boost::asio::cancellation_slot TaskJoin::slot(std::size_t index)
{
    return lanes_[index]->signal.slot();
}

void TaskJoin::task_ended(std::size_t index, std::exception_ptr error)
{
    lanes_[index]->error = std::move(error);
    // acq_rel: the last task sees every other task's stored outcome, and so does the waiter
    // woken through the channel.
    if (remaining_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        done_.try_send(boost::system::error_code{});
    }
}

void TaskJoin::cancel_all(boost::asio::cancellation_type type)
{
    for (std::size_t i = 0; i < lanes_.size(); ++i) {
        // The join outlives the posted emit: the handler holds a reference.
        boost::asio::post(lanes_[i]->strand, [self = shared_from_this(), i, type] {
            self->lanes_[i]->signal.emit(type);
        });
    }
}

boost::asio::awaitable<void> TaskJoin::wait()
{
    auto state = co_await boost::asio::this_coro::cancellation_state;
    // A cancelled caller must still wait for its tasks, so the wait itself must not throw.
    const bool throwing = co_await boost::asio::this_coro::throw_if_cancelled();
    co_await boost::asio::this_coro::throw_if_cancelled(false);

    auto caller_slot = state.slot();
    if (caller_slot.is_connected()) {
        caller_slot.assign([self = shared_from_this()](boost::asio::cancellation_type type) { self->cancel_all(type); });
    }
    if (state.cancelled() != boost::asio::cancellation_type::none) {
        cancel_all(boost::asio::cancellation_type::terminal);
    }
    // Bound to an empty slot: the caller's cancellation goes to the tasks, not to this wait.
    co_await done_.async_receive(
        boost::asio::bind_cancellation_slot(boost::asio::cancellation_slot(), boost::asio::use_awaitable));
    if (caller_slot.is_connected()) {
        caller_slot.clear();
    }
    co_await boost::asio::this_coro::throw_if_cancelled(throwing);

    std::atomic_thread_fence(std::memory_order_acquire);
    for (const auto& lane : lanes_) {
        if (lane->error) {
            std::rethrow_exception(lane->error);
        }
    }
}

} // namespace detail

boost::asio::awaitable<void> run_all(std::vector<boost::asio::awaitable<void>> tasks)
{
    if (tasks.empty()) {
        co_return;
    }
    const auto executor = co_await boost::asio::this_coro::executor;
    auto join = std::make_shared<detail::TaskJoin>(executor, tasks.size());
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        boost::asio::co_spawn(join->strand(i), std::move(tasks[i]),
            boost::asio::bind_cancellation_slot(join->slot(i),
                [join, i](std::exception_ptr error) { join->task_ended(i, error); }));
    }
    co_await join->wait();
}

} // namespace vessa
