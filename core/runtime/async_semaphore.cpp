#include "core/runtime/async_semaphore.hpp"

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace vessa {

AsyncSemaphore::Permit& AsyncSemaphore::Permit::operator=(Permit&& other) noexcept
{
    if (this != &other) {
        release();
        semaphore_ = std::exchange(other.semaphore_, nullptr);
    }
    return *this;
}

void AsyncSemaphore::Permit::release()
{
    if (auto* semaphore = std::exchange(semaphore_, nullptr)) {
        semaphore->release_one();
    }
}

std::optional<AsyncSemaphore::Permit> AsyncSemaphore::try_acquire()
{
    const std::lock_guard state_lock(state_mutex_);
    if (available_ == 0 || !waiters_.empty()) {
        return std::nullopt;
    }
    --available_;
    return Permit(*this);
}

std::size_t AsyncSemaphore::available() const
{
    const std::lock_guard state_lock(state_mutex_);
    return available_;
}

boost::asio::awaitable<AsyncSemaphore::Permit> AsyncSemaphore::acquire()
{
    if (auto permit = try_acquire()) {
        co_return std::move(*permit);
    }
    co_await boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void()>(
        [this](auto handler) {
            auto work = boost::asio::make_work_guard(boost::asio::get_associated_executor(handler));
            acquire_or_enqueue([handler = std::move(handler), work = std::move(work)]() mutable {
                // Posted, never run inline, so that the releasing coroutine does not run the next
                // holder on its own stack.
                boost::asio::post(std::move(handler));
                work.reset();
            });
        },
        boost::asio::use_awaitable);
    co_return Permit(*this);
}

void AsyncSemaphore::acquire_or_enqueue(Resume resume)
{
    {
        const std::lock_guard state_lock(state_mutex_);
        if (available_ == 0 || !waiters_.empty()) {
            waiters_.push_back(std::move(resume));
            return;
        }
        --available_;
    }
    resume();
}

void AsyncSemaphore::release_one()
{
    Resume next;
    {
        const std::lock_guard state_lock(state_mutex_);
        if (waiters_.empty()) {
            ++available_;
            return;
        }
        // The permit passes to the first waiter without being counted as free in between.
        next = std::move(waiters_.front());
        waiters_.pop_front();
    }
    next();
}

} // namespace vessa
