#include "core/runtime/async_mutex.hpp"

#include <utility>

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace vessa {

AsyncMutex::Guard& AsyncMutex::Guard::operator=(Guard&& other) noexcept
{
    if (this != &other) {
        unlock();
        mutex_ = std::exchange(other.mutex_, nullptr);
    }
    return *this;
}

void AsyncMutex::Guard::unlock()
{
    if (auto* mutex = std::exchange(mutex_, nullptr)) {
        mutex->unlock();
    }
}

std::optional<AsyncMutex::Guard> AsyncMutex::try_lock()
{
    const std::lock_guard state_lock(state_mutex_);
    if (locked_) {
        return std::nullopt;
    }
    locked_ = true;
    return Guard(*this);
}

boost::asio::awaitable<AsyncMutex::Guard> AsyncMutex::lock()
{
    if (auto guard = try_lock()) {
        co_return std::move(*guard);
    }
    co_await boost::asio::async_initiate<decltype(boost::asio::use_awaitable), void()>(
        [this](auto handler) {
            // The work guard keeps the waiter's executor counted as busy while it sits in the queue.
            auto work = boost::asio::make_work_guard(boost::asio::get_associated_executor(handler));
            lock_or_enqueue([handler = std::move(handler), work = std::move(work)]() mutable {
                // Posted, never run inline: the unlocking coroutine must not run the next holder on
                // its own stack, and the waiter resumes on its own executor.
                boost::asio::post(std::move(handler));
                work.reset();
            });
        },
        boost::asio::use_awaitable);
    co_return Guard(*this);
}

void AsyncMutex::lock_or_enqueue(Resume resume)
{
    {
        const std::lock_guard state_lock(state_mutex_);
        if (locked_) {
            waiters_.push_back(std::move(resume));
            return;
        }
        locked_ = true;
    }
    resume();
}

void AsyncMutex::unlock()
{
    Resume next;
    {
        const std::lock_guard state_lock(state_mutex_);
        if (waiters_.empty()) {
            locked_ = false;
            return;
        }
        next = std::move(waiters_.front());
        waiters_.pop_front();
    }
    next();
}

} // namespace vessa
