#include "core/lanscan/scan_socket.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/multicast.hpp>
#include <boost/system/system_error.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/runtime/time_limit.hpp"

namespace vessa::lanscan {

namespace asio = boost::asio;
using asio::ip::udp;

ScanSocket open_scan_socket(const asio::any_io_executor& executor, const Ipv4Address& own)
{
    auto socket = std::make_shared<udp::socket>(executor);
    boost::system::error_code error;
    socket->open(udp::v4(), error);
    if (!error) {
        socket->bind(udp::endpoint(own, 0), error);
    }
    if (error) {
        return nullptr;
    }
    // Without this a multicast query follows the default route, which need not be the scanned link.
    socket->set_option(asio::ip::multicast::outbound_interface(own), error);
    return socket;
}

asio::awaitable<std::optional<Datagram>> recv_until(udp::socket& socket, std::span<std::uint8_t> buffer,
    std::chrono::steady_clock::time_point deadline, const ScanContext& scan)
{
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (scan_over(scan) || now >= deadline) {
            co_return std::nullopt;
        }
        const auto wait = std::min<std::chrono::steady_clock::duration>(kReceiveSlice, deadline - now);
        udp::endpoint sender;
        std::optional<std::size_t> received;
        bool failed = false;
        try {
            received = co_await receive_with_time_limit(wait,
                socket.async_receive_from(asio::buffer(buffer.data(), buffer.size()), sender, asio::use_awaitable));
        } catch (const boost::system::system_error&) {
            failed = true;
        }
        if (failed) {
            co_await sleep_for(kReceiveErrorPause);
            continue;
        }
        if (!received) {
            continue;
        }
        co_return Datagram{*received, sender};
    }
}

asio::awaitable<void> paced_send(udp::socket& socket, ScanContext& scan, std::span<const std::uint8_t> bytes,
    const udp::endpoint& to)
{
    co_await pace_send(*scan.pacer);
    (void)co_await socket.async_send_to(asio::buffer(bytes.data(), bytes.size()), to, asio::as_tuple(asio::use_awaitable));
}

} // namespace vessa::lanscan
