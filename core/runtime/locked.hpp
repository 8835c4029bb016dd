// A value together with the lock that guards it, so that the kind of lock shows in the type:
//   AsyncLocked<T>  for values coroutines read and replace (the lock may be held across co_await);
//   PlainLocked<T>  for values touched in short synchronous steps (a std::mutex, reached only
//                   through with(), so it can never be held across a suspension point).
#pragma once

#include <functional>
#include <mutex>
#include <type_traits>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "core/runtime/async_mutex.hpp"

namespace vessa {

template <class T>
class AsyncLocked {
public:
    // The locked value; the lock is released when this is destroyed.
    class Access {
    public:
        T& operator*() const { return *value_; }
        T* operator->() const { return value_; }

    private:
        friend class AsyncLocked;
        Access(AsyncMutex::Guard guard, T& value) : guard_(std::move(guard)), value_(&value) {}

        AsyncMutex::Guard guard_;
        T* value_;
    };

    template <class... Args>
    explicit AsyncLocked(Args&&... args) : value_(std::forward<Args>(args)...)
    {
    }

    boost::asio::awaitable<Access> lock()
    {
        auto guard = co_await mutex_.lock();
        co_return Access(std::move(guard), value_);
    }

    // A copy taken under the lock.
    boost::asio::awaitable<T> copy()
    {
        auto access = co_await lock();
        co_return *access;
    }

    // Replaces the value under the lock.
    boost::asio::awaitable<void> replace(T value)
    {
        auto access = co_await lock();
        *access = std::move(value);
    }

private:
    AsyncMutex mutex_;
    T value_;
};

namespace detail {
template <class>
inline constexpr bool is_awaitable = false;
template <class T, class E>
inline constexpr bool is_awaitable<boost::asio::awaitable<T, E>> = true;
} // namespace detail

template <class T>
class PlainLocked {
public:
    template <class... Args>
    explicit PlainLocked(Args&&... args) : value_(std::forward<Args>(args)...)
    {
    }

    // Calls fn(value) under the lock and returns what it returns.
    template <class Fn>
    decltype(auto) with(Fn&& fn)
    {
        static_assert(!detail::is_awaitable<std::invoke_result_t<Fn&&, T&>>,
                      "a plain lock must not be held by a coroutine; use AsyncLocked");
        const std::lock_guard lock(mutex_);
        return std::invoke(std::forward<Fn>(fn), value_);
    }

    template <class Fn>
    decltype(auto) with(Fn&& fn) const
    {
        static_assert(!detail::is_awaitable<std::invoke_result_t<Fn&&, const T&>>,
                      "a plain lock must not be held by a coroutine; use AsyncLocked");
        const std::lock_guard lock(mutex_);
        return std::invoke(std::forward<Fn>(fn), value_);
    }

private:
    mutable std::mutex mutex_;
    T value_;
};

} // namespace vessa
