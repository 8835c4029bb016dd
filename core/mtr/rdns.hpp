// Reverse names of hop addresses, looked up in the background while the probe loop runs on.
#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>

#include "core/common/address.hpp"
#include "core/mtr/probe_loop.hpp"

namespace vessa::mtr {

inline constexpr std::chrono::seconds kReverseLookupLimit{3};

// An unbounded queue of hop addresses from the probe loop's thread to the lookup task: pushing
// never waits, so the probe loop keeps its pace whatever DNS does.
class HopAddressQueue {
public:
    explicit HopAddressQueue(const boost::asio::any_io_executor& executor);

    // From any thread; ignored once the queue is closed.
    void push(Ipv4Address address);
    // No more addresses: the waiting task ends; addresses not yet taken are dropped.
    void close();

    // The next address, or none once the queue is closed.
    boost::asio::awaitable<std::optional<Ipv4Address>> next();

private:
    using Signal = boost::asio::experimental::concurrent_channel<void(boost::system::error_code)>;

    std::mutex mutex_;
    std::deque<Ipv4Address> pending_;  // guarded by mutex_
    bool closed_ = false;              // guarded by mutex_
    // One slot: a push that lands while nobody waits is still seen by the next wait.
    Signal signal_;
};

// Takes addresses from the queue until it closes and starts one detached lookup for each.
boost::asio::awaitable<void> mtr_rdns_task(std::shared_ptr<HopAddressQueue> queue, std::shared_ptr<RdnsNames> names);

// The PTR name of `address` through the system resolver, trailing dots removed, bounded by 3 s;
// the result (name or none) is stored for the address.
boost::asio::awaitable<void> mtr_rdns_lookup(Ipv4Address address, std::shared_ptr<RdnsNames> names);

// The name in a PTR record's text: every trailing dot removed; none when nothing is left.
std::optional<std::string> name_from_ptr_value(std::string value);

} // namespace vessa::mtr
