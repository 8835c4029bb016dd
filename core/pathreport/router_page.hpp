// The fetch of a home device's web page (its "/" only), to tell devices apart by their page title
// and size. Routers and modems serve self-signed or expired certificates, so certificates are not
// checked; to keep that harmless the fetch is narrow: a GET of "/" on a private IPv4 address,
// never a redirect, never a proxy, no credentials, no cookies, and a bounded body.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/common/address.hpp"

namespace vessa::pathreport {

// What every page fetch of one local-hop run uses (the run builds it once; probes share it
// read-only). Every request opens a connection of its own and closes it.
struct RouterPageClient {
    std::string user_agent{"Vessa"};
    std::chrono::milliseconds connect_timeout{1'500};
    std::chrono::milliseconds request_timeout{4'000}; // the whole request, body included
    std::chrono::milliseconds chunk_wait{2'000};      // the longest wait for the next body chunk
    std::size_t body_limit = 65'535;                  // reading stops once the body exceeds this
};

// Nothing when the HTTP library cannot serve plain and TLS requests in this process.
std::optional<RouterPageClient> router_page_client();

struct FetchedPage {
    std::optional<std::string> title;
    std::uint64_t bytes = 0; // body bytes read

    friend bool operator==(const FetchedPage&, const FetchedPage&) = default;
};

// "http://" or "https://", the address, ":", the port, "/".
std::string router_page_url(Ipv4Address address, std::uint16_t port, bool https);

// GET "/" of the address with "Connection: close"; any status counts. A failed request (refused,
// timed out, TLS failure) gives no title and 0 bytes; a body cut short by a read error, a chunk
// later than chunk_wait or the request time-out keeps what arrived. A non-private address is
// never contacted: no title, 0 bytes. Runs on the blocking pool.
boost::asio::awaitable<FetchedPage> fetch_router_page(const RouterPageClient& client, Ipv4Address address,
                                                      std::uint16_t port, bool https);

// The same, blocking the calling thread.
FetchedPage fetch_router_page_blocking(const RouterPageClient& client, Ipv4Address address, std::uint16_t port,
                                       bool https);

} // namespace vessa::pathreport
