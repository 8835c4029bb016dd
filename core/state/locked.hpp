// The lock kinds of the engine state's parts, visible in each part's type:
//   PlainLocked<T>  a blocking lock held for a few statements, never across a suspension point;
//   AsyncLocked<T>  a lock of the async runtime, which a task may hold across a suspension point.
// Each wraps its value so that it can only be reached through a held lock.
#pragma once

#include <mutex>
#include <utility>

namespace vessa::state {

template <class T>
class PlainLocked {
public:
    class Guard {
    public:
        T& operator*() const { return *value_; }
        T* operator->() const { return value_; }

    private:
        friend class PlainLocked;
        Guard(std::mutex& mutex, T& value) : lock_(mutex), value_(&value) {}
        std::unique_lock<std::mutex> lock_;
        T* value_;
    };

    PlainLocked() = default;
    explicit PlainLocked(T value) : value_(std::move(value)) {}
    PlainLocked(const PlainLocked&) = delete;
    PlainLocked& operator=(const PlainLocked&) = delete;

    Guard lock() { return Guard(mutex_, value_); }

    // A copy of the value, taken under the lock.
    T copy()
    {
        std::lock_guard lock(mutex_);
        return value_;
    }

private:
    std::mutex mutex_;
    T value_{};
};

} // namespace vessa::state
