// AsyncMutex: a lock for coroutines. Waiting for it suspends the coroutine instead of blocking its
// thread, so it may be held across co_await (a std::mutex must not be). Waiters get the lock in
// the order they asked for it, and unlocking hands it straight to the first waiter, so a busy
// coroutine cannot starve the others. Usable from coroutines on any thread and any executor.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>

#include <boost/asio/awaitable.hpp>

namespace vessa {

class AsyncMutex {
public:
    // Owns the lock until destroyed, moved from or unlocked.
    class Guard {
    public:
        Guard(Guard&& other) noexcept : mutex_(std::exchange(other.mutex_, nullptr)) {}
        Guard& operator=(Guard&& other) noexcept;
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() { unlock(); }

        void unlock();
        bool owns_lock() const { return mutex_ != nullptr; }

    private:
        friend class AsyncMutex;
        explicit Guard(AsyncMutex& mutex) : mutex_(&mutex) {}

        AsyncMutex* mutex_;
    };

    AsyncMutex() = default;
    AsyncMutex(const AsyncMutex&) = delete;
    AsyncMutex& operator=(const AsyncMutex&) = delete;
    // Coroutines still waiting are destroyed with the mutex, so destroy it while the runtime that
    // runs them still exists (stopped or not).
    ~AsyncMutex() = default;

    // Waits for the lock. The wait ignores cancellation: locks are held briefly, and a waiter
    // leaving the queue mid-handover would complicate every unlock for no gain.
    boost::asio::awaitable<Guard> lock();

    // The lock if it is free and nobody is waiting for it.
    std::optional<Guard> try_lock();

private:
    using Resume = std::move_only_function<void()>;

    // Grants the lock at once when it is free, else queues `resume` for a later unlock.
    void lock_or_enqueue(Resume resume);
    void unlock();

    std::mutex state_mutex_;
    // Stays true while ownership passes from one holder to the next waiter.
    bool locked_ = false;
    std::deque<Resume> waiters_;
};

} // namespace vessa
