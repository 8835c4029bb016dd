// The HTTP client for UPnP description fetches and SOAP calls: plain HTTP/1.1 on the local
// network, one connection per request ("Connection: close"), no proxy (a proxy could not reach a
// LAN device anyway), short time-outs and a hard cap on body size.
//
// Built on Beast rather than libcurl: requests run as coroutines on the runtime's io_context
// without a thread each (the LAN scan runs dozens at once), the body is read in chunks so the cap
// holds before anything large is buffered, and proxy variables and redirects never come into play.
// Hosts are always address literals here (callers only talk to the address an answer came from),
// so no name is ever resolved.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/upnp/upnp_url.hpp"

namespace vessa::upnp {

inline constexpr std::size_t kMaxBodyBytes = 262'144;

// The whole request, body included.
inline constexpr std::chrono::milliseconds kRequestTimeout{3'000};

struct UpnpHttpClient {
    std::chrono::milliseconds connect_timeout{1'500};
    std::chrono::milliseconds request_timeout{kRequestTimeout};
    std::string user_agent{"Vessa"};
};

// The client with its time-outs and user agent. It holds no resources, so building it cannot
// fail; the optional keeps the callers' "no client, no UPnP" path.
std::optional<UpnpHttpClient> upnp_http_client();

enum class HttpMethod { get, post };

struct HttpRequest {
    HttpMethod method = HttpMethod::get;
    ParsedUrl url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

enum class HttpFailure {
    rejected_request, // a header value or target we refuse to send (control characters ...)
    transport,        // connect, send or response head failed or timed out
};

// A response whose head has arrived; the body is read with read_body_limited.
class HttpResponse {
public:
    struct Connection;
    explicit HttpResponse(std::unique_ptr<Connection> connection);
    HttpResponse(HttpResponse&&) noexcept;
    HttpResponse& operator=(HttpResponse&&) noexcept;
    ~HttpResponse();

    unsigned status() const;
    Connection& connection() { return *connection_; }

private:
    std::unique_ptr<Connection> connection_;
};

// Sends the request and reads the response head, within the client's time-outs.
boost::asio::awaitable<std::expected<HttpResponse, HttpFailure>> http_send(const UpnpHttpClient& client,
                                                                           HttpRequest request);

// The body as text (invalid UTF-8 replaced), or nothing when it exceeds kMaxBodyBytes. A read
// error or the request's time-out ends reading and keeps what arrived.
boost::asio::awaitable<std::optional<std::string>> read_body_limited(HttpResponse& response);

} // namespace vessa::upnp
