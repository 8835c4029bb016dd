// AsyncSemaphore: a counting semaphore for coroutines. Waiting for a permit suspends the coroutine
// instead of blocking its thread; permits go to waiters in the order they asked, and a released
// permit passes straight to the first waiter. Usable from coroutines on any thread and executor.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

#include <boost/asio/awaitable.hpp>

namespace vessa {

class AsyncSemaphore {
public:
    // Holds one permit until destroyed, moved from or released.
    class Permit {
    public:
        Permit(Permit&& other) noexcept : semaphore_(std::exchange(other.semaphore_, nullptr)) {}
        Permit& operator=(Permit&& other) noexcept;
        Permit(const Permit&) = delete;
        Permit& operator=(const Permit&) = delete;
        ~Permit() { release(); }

        void release();
        bool holds_permit() const { return semaphore_ != nullptr; }

    private:
        friend class AsyncSemaphore;
        explicit Permit(AsyncSemaphore& semaphore) : semaphore_(&semaphore) {}

        AsyncSemaphore* semaphore_;
    };

    explicit AsyncSemaphore(std::size_t permits) : available_(permits) {}
    AsyncSemaphore(const AsyncSemaphore&) = delete;
    AsyncSemaphore& operator=(const AsyncSemaphore&) = delete;
    // Permits must not outlive the semaphore; coroutines still waiting are destroyed with it, so
    // destroy it while the runtime that runs them exists.
    ~AsyncSemaphore() = default;

    // Waits for a permit. Like AsyncMutex, the wait ignores cancellation: holders keep permits
    // only for one bounded request, so a waiter is never stuck for long.
    boost::asio::awaitable<Permit> acquire();

    // A permit if one is free and nobody is waiting.
    std::optional<Permit> try_acquire();

    std::size_t available() const;

private:
    using Resume = std::move_only_function<void()>;

    void acquire_or_enqueue(Resume resume);
    void release_one();

    mutable std::mutex state_mutex_;
    std::size_t available_;
    std::deque<Resume> waiters_;
};

} // namespace vessa
