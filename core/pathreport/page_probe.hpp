// Whether an address serves a web page, and which: the TCP connect probe, the page probe over
// ports 80 and 443, and the comparison of two pages.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/common/address.hpp"
#include "core/pathreport/router_page.hpp"

namespace vessa::pathreport {

// The result of one TCP connect: `state` "open", "closed" (refused), "filtered" (no answer within
// the time-out) or "error"; `rtt_ms` is the connect or refusal time, present for open and closed.
struct PortProbe {
    std::optional<double> rtt_ms;
    std::string state;
    std::uint16_t port = 0;

    friend bool operator==(const PortProbe&, const PortProbe&) = default;
};

boost::asio::awaitable<PortProbe> probe_port(Ipv4Address address, std::uint16_t port,
                                             std::chrono::milliseconds timeout);

inline constexpr std::chrono::milliseconds kPageProbePortTimeout{900};
// Two pages are the same when their titles match and their sizes differ by at most this.
inline constexpr std::uint64_t kSamePageByteSlack = 64;

struct PageInfo {
    std::optional<std::string> title; // at most 120 printable characters
    std::uint64_t bytes = 0;          // body bytes read; 0 when no page was fetched
    bool web = false;                 // port 80 or 443 accepted a connection

    friend bool operator==(const PageInfo&, const PageInfo&) = default;
};

// Ports 80 and 443 probed together; then the page of port 80 over "http" when it is open, else of
// port 443 over "https". Without a client the ports are still probed but nothing is fetched.
boost::asio::awaitable<PageInfo> probe_page(const std::optional<RouterPageClient>& client, Ipv4Address address);

// Whether `hop` serves the router's own page: both serve one, the titles are present and equal,
// and the sizes differ by at most kSamePageByteSlack.
bool same_page(const PageInfo& hop, const PageInfo& router);

} // namespace vessa::pathreport
