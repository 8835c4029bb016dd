// The LAN scan's SSDP channel: two rounds of searches, every answering device marked present with
// its search types and server header, and a fetch of each usable description location. The first
// Internet Gateway Device found is asked for its WAN facts, which the page gets as the "router"
// message; a network without one gets "router" with null.
#pragma once

#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/lanscan/scan_socket.hpp"

namespace vessa::lanscan {

inline constexpr std::chrono::seconds kSsdpListen{8};
inline constexpr std::chrono::milliseconds kSsdpRoundSpacing{2'500};
inline constexpr int kSsdpRounds = 2;
inline constexpr std::size_t kMaxFetchedLocations = 24;
inline constexpr std::chrono::seconds kFetchQuietLimit{4};

boost::asio::awaitable<void> ssdp_scan(std::shared_ptr<ScanContext> scan, ScanSocket socket);

} // namespace vessa::lanscan
