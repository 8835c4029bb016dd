// The LAN scan tool stream: checks the request, reports "started", runs the five discovery
// channels (host sweep, mDNS, SSDP with UPnP, NetBIOS, reverse DNS) together and ends with "done".
#pragma once

#include <cstdint>
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "core/lanscan/host_sweep.hpp"
#include "core/lanscan/scan_request.hpp"
#include "core/runtime/stream_sink.hpp"

namespace vessa::lanscan {

// The network a request scans: its address, the prefix length used and whether it was cut to a
// /24; or the request's error code ("bad_address", "not_lan", "too_small").
struct ScanPlan {
    Ipv4Address own;
    Ipv4Address network;
    std::uint8_t bits = 24;
    bool clipped = false;
    std::vector<Ipv4Address> hosts;
    std::optional<Ipv4Address> gateway;
    std::optional<Ipv4Address> dns_server;
};
std::expected<ScanPlan, std::string> plan_scan(const ScanRequest& request);

// The whole scan; never throws. `neighbours` reads the kernel's neighbour table.
boost::asio::awaitable<void> run_lan_scan(ScanRequest request, StreamSink sink,
    NeighbourReader neighbours = read_kernel_neighbours);

} // namespace vessa::lanscan
