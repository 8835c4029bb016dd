// Two of the LAN scan's discovery channels that ask every address for a name: NetBIOS node status
// to each address (UDP 137), and PTR lookups of each address at one DNS server. Each sends its
// queries at the scan's pace and listens on the same socket until 1.5 s after the last one.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include <boost/asio/awaitable.hpp>

#include "core/lanscan/scan_socket.hpp"

namespace vessa::lanscan {

inline constexpr std::chrono::milliseconds kListenAfterLastQuery{1'500};

boost::asio::awaitable<void> netbios_scan(std::shared_ptr<ScanContext> scan, ScanSocket socket);

boost::asio::awaitable<void> reverse_dns_scan(std::shared_ptr<ScanContext> scan, ScanSocket socket,
    std::optional<Ipv4Address> dns_server);

// "d.c.b.a.in-addr.arpa" for a.b.c.d.
std::string reverse_name(const Ipv4Address& address);

// The address and host name a PTR answer gives, checked against its question and ID; nothing for
// any other message.
struct ReverseAnswer {
    Ipv4Address address;
    std::string host_name;
};
std::optional<ReverseAnswer> read_reverse_answer(std::span<const std::uint8_t> datagram);

} // namespace vessa::lanscan
