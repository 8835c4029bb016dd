#include "core/portscan/open_port.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "core/common/printable_text.hpp"
#include "core/httptiming/response_head.hpp"
#include "core/portscan/service_table.hpp"
#include "core/portscan/tls_probe.hpp"
#include "core/runtime/time_limit.hpp"

namespace vessa::portscan {
namespace {

namespace asio = boost::asio;

asio::awaitable<void> write_probe(asio::ip::tcp::socket& socket, std::string text)
{
    // Whether the write went through is not looked at: a service that will not take it shows in
    // what it sends, or does not send.
    (void)co_await with_time_limit(kProbeWriteLimit,
        asio::async_write(socket, asio::buffer(text), asio::as_tuple(asio::use_awaitable)));
}

void copy_match(const ServiceMatch& match, ServiceFields& fields)
{
    fields.service = match.service;
    fields.byBanner = match.byBanner;
    fields.banner = match.banner;
}

} // namespace

asio::awaitable<std::vector<std::uint8_t>> read_banner(asio::ip::tcp::socket& socket, bool head_mode)
{
    std::vector<std::uint8_t> bytes(kMaxServiceBytes);
    std::size_t filled = 0;
    const auto deadline = std::chrono::steady_clock::now() + kServiceReadLimit;
    while (filled < kMaxServiceBytes) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            break;
        }
        const auto read = co_await with_time_limit(deadline - now,
            socket.async_read_some(asio::buffer(bytes.data() + filled, kMaxServiceBytes - filled),
                asio::as_tuple(asio::use_awaitable)));
        if (!read) {
            break;
        }
        const auto [error, count] = *read;
        if (error || count == 0) {
            filled += error ? 0 : count;
            break;
        }
        filled += count;
        if (!head_mode) {
            break;
        }
        const std::string_view seen(reinterpret_cast<const char*>(bytes.data()), filled);
        if (seen.find("\r\n\r\n") != std::string_view::npos) {
            break;
        }
    }
    bytes.resize(filled);
    co_return bytes;
}

asio::awaitable<ServiceFields> identify_open_port(asio::ip::tcp::socket socket, std::uint16_t port, std::string host,
    IpAddress address, std::shared_ptr<upnp::ScanPacer> pacer)
{
    ServiceFields fields;
    switch (probe_kind_for_port(port)) {
    case ProbeKind::http: {
        std::string request = "HEAD / HTTP/1.0\r\nHost: " + host
            + "\r\nUser-Agent: Vessa\r\nAccept: */*\r\nConnection: close\r\n\r\n";
        co_await write_probe(socket, std::move(request));
        const auto bytes = co_await read_banner(socket, true);
        copy_match(identify_service(port, bytes), fields);
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        if (const auto head = httptiming::parse_response_head(text)) {
            fields.httpStatus = head->status;
            if (const auto server = httptiming::header_value(head->headers, "server")) {
                fields.httpServer = printable_prefix(*server, kMaxBannerChars);
            }
            fields.banner = std::nullopt;
            fields.service = "http";
            fields.byBanner = true;
        }
        break;
    }
    case ProbeKind::redis: {
        co_await write_probe(socket, "PING\r\n");
        const auto bytes = co_await read_banner(socket, false);
        copy_match(identify_service(port, bytes), fields);
        break;
    }
    case ProbeKind::tls: {
        boost::system::error_code ignored;
        socket.close(ignored);
        copy_match(identify_service(port, {}), fields);
        co_await upnp::pacer_wait_for_slot(*pacer);
        if (const auto tls = co_await tls_probe(host, address, port)) {
            fields.tls = tls->version;
            fields.tlsName = tls->leaf_name;
            fields.banner = std::nullopt;
            const auto name = service_for_port(port);
            fields.service = name ? std::optional<std::string>(*name) : std::nullopt;
            fields.byBanner = true;
        }
        break;
    }
    case ProbeKind::listen: {
        const auto bytes = co_await read_banner(socket, false);
        copy_match(identify_service(port, bytes), fields);
        break;
    }
    }
    co_return fields;
}

} // namespace vessa::portscan
