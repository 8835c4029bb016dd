// A queue of values that one coroutine waits on, woken at least once per tick when nothing
// arrives (so that it can poll a cancel flag between values).
//
// Why not `with_time_limit(tick, channel.async_receive(...))`: a receive cancelled by the timer
// loses values. with_time_limit drops a value handed to the waiting receive just as the timer fires
// (receive_with_time_limit keeps that one), and, in Boost 1.81, cancelling the waiting receive of a
// buffered channel leaves the channel refusing every try_send until the next receive starts. Here
// the receive is never cancelled: the ticks travel through the channel as empty items.
#pragma once

#include <chrono>
#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/channel.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/runtime/time_limit.hpp"

namespace vessa {

// Every member, the pushes and the waiting coroutine run on the one strand given at construction.
template <class T>
class TickingQueue {
public:
    // Up to `capacity` values may wait unreceived; a push beyond that is refused.
    TickingQueue(boost::asio::any_io_executor strand, std::size_t capacity, std::chrono::steady_clock::duration tick)
        : state_(std::make_shared<State>(strand, capacity))
    {
        boost::asio::co_spawn(strand, tick_loop(state_, tick),
            boost::asio::bind_cancellation_slot(state_->stop_ticks.slot(), [state = state_](std::exception_ptr) {}));
    }

    TickingQueue(const TickingQueue&) = delete;
    TickingQueue& operator=(const TickingQueue&) = delete;

    ~TickingQueue() { close(); }

    // Hands `value` to the waiting coroutine; false when the queue is closed or full.
    bool push(T value) { return state_->channel.try_send(boost::system::error_code{}, Item(std::move(value))); }

    // The next value, or nullopt when a tick passed first. Throws once the queue is closed.
    boost::asio::awaitable<std::optional<T>> next()
    {
        auto item = co_await state_->channel.async_receive(boost::asio::use_awaitable);
        if (!item) {
            state_->tick_waiting = false;
        }
        co_return item;
    }

    // Stops the ticks and refuses further pushes.
    void close()
    {
        if (!state_->channel.is_open()) {
            return;
        }
        state_->channel.close();
        state_->stop_ticks.emit(boost::asio::cancellation_type::terminal);
    }

private:
    // An empty item is a tick.
    using Item = std::optional<T>;
    using Channel = boost::asio::experimental::channel<void(boost::system::error_code, Item)>;

    struct State {
        // One place more than the values, for the tick.
        State(boost::asio::any_io_executor strand, std::size_t capacity) : channel(strand, capacity + 1) {}
        Channel channel;
        boost::asio::cancellation_signal stop_ticks;
        // At most one tick waits in the channel, so ticks never take a value's place.
        bool tick_waiting = false;
    };

    static boost::asio::awaitable<void> tick_loop(std::shared_ptr<State> state, std::chrono::steady_clock::duration tick)
    {
        while (state->channel.is_open()) {
            co_await sleep_for(tick);
            if (!state->tick_waiting && state->channel.is_open()) {
                state->tick_waiting = state->channel.try_send(boost::system::error_code{}, Item());
            }
        }
    }

    std::shared_ptr<State> state_;
};

} // namespace vessa
