// The LAN scan's multicast-DNS channel: asks the network for DNS-SD service types three times,
// follows every service instance a host announces with SRV and TXT questions to that host, and
// files what each host said as its MdnsInfo.
#pragma once

#include <memory>

#include <boost/asio/awaitable.hpp>

#include "core/lanscan/scan_socket.hpp"

namespace vessa::lanscan {

inline constexpr std::chrono::seconds kMdnsListen{10};
inline constexpr std::chrono::milliseconds kMdnsPassSpacing{2'500};
inline constexpr std::size_t kMdnsPasses = 3;
inline constexpr std::size_t kMaxQueryNames = 40;
inline constexpr std::size_t kQuestionsPerMessage = 6;
inline constexpr std::size_t kMaxStoredRecords = 400;
inline constexpr std::size_t kMaxInstancesPerHost = 3;
inline constexpr std::size_t kMaxInstancesPerScan = 400;

boost::asio::awaitable<void> mdns_browse(std::shared_ptr<ScanContext> scan, ScanSocket socket);

} // namespace vessa::lanscan
