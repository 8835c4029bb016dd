// Choosing the local address a UDP socket binds to, so that its packets leave from the interface
// that routes to the destination: the longest matching interface prefix, else the default
// adapter's address of the destination's family.
//
// The interface table behind `local_address_for` is process-wide and rebuilt when it is more than
// 5 s old, because every UDP probe and every name-server socket asks for an address.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include <boost/asio/ip/udp.hpp>

#include "platform/net/adapter.hpp"

namespace vessa::net {

struct InterfaceAddressTable {
    // Every address of every adapter that is up, in adapter order, IPv4 before IPv6 within one.
    std::vector<InterfaceAddress> entries;
    std::optional<IpAddress> default_v4; // the default adapter's first IPv4 address
    std::optional<IpAddress> default_v6; // its first IPv6 address that is not fe80::/10 or ::1
};

InterfaceAddressTable build_address_table(const AdapterSnapshot& snapshot);

// The address to bind for `destination`, or nothing when none fits (a loopback choice counts as
// none). Among equally long matching prefixes the later table entry wins.
std::optional<IpAddress> choose_source_address(const InterfaceAddressTable& table, const IpAddress& destination);

// The table with its age; rebuilt through `list_adapters` when older than its maximum age.
class SourceAddressCache {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using AdapterLister = std::function<AdapterSnapshot()>;
    static constexpr std::chrono::milliseconds kMaxAge{5'000};

    explicit SourceAddressCache(AdapterLister list_adapters, Clock clock = std::chrono::steady_clock::now);

    // The socket address to bind: the chosen address with port 0, or the unspecified address of
    // the destination's family with port 0. Holds the lock for the whole call, rebuild included.
    boost::asio::ip::udp::endpoint local_address_for(const IpAddress& destination);

private:
    AdapterLister list_adapters_;
    Clock clock_;
    std::mutex mutex_;
    InterfaceAddressTable table_;
    std::optional<std::chrono::steady_clock::time_point> built_at_;
};

// The process-wide cache over the system's adapters.
boost::asio::ip::udp::endpoint local_address_for(const IpAddress& destination);

} // namespace vessa::net
