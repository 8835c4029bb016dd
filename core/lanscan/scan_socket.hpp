// The LAN scan's UDP sockets and their shared receive: each discovery channel has one socket bound
// to the scan's own address, so its queries leave from the scanned network's interface (multicast
// too) and answers come back to it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/udp.hpp>

#include "core/lanscan/scan_context.hpp"

namespace vessa::lanscan {

using ScanSocket = std::shared_ptr<boost::asio::ip::udp::socket>;

inline constexpr std::chrono::milliseconds kReceiveSlice{250};
inline constexpr std::chrono::milliseconds kReceiveErrorPause{20};

// A socket bound to (own, 0) whose multicast leaves through own's interface; null when it cannot
// be opened or bound.
ScanSocket open_scan_socket(const boost::asio::any_io_executor& executor, const Ipv4Address& own);

struct Datagram {
    std::size_t size = 0;
    boost::asio::ip::udp::endpoint sender;
};

// One datagram into `buffer`, or nothing once the deadline has passed or the scan is over. Waits in
// slices of at most 250 ms so the stop test runs often; a receive error pauses 20 ms.
boost::asio::awaitable<std::optional<Datagram>> recv_until(boost::asio::ip::udp::socket& socket,
    std::span<std::uint8_t> buffer, std::chrono::steady_clock::time_point deadline, const ScanContext& scan);

// Sends one datagram after waiting for the scan's next send slot; errors are ignored.
boost::asio::awaitable<void> paced_send(boost::asio::ip::udp::socket& socket, ScanContext& scan,
    std::span<const std::uint8_t> bytes, const boost::asio::ip::udp::endpoint& to);

} // namespace vessa::lanscan
