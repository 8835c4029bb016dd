// HTTP timing: one URL fetched with a hand-written HTTP/1.1 client, every phase of every request
// timed (resolution, TCP connect, TLS handshake, first byte, download), redirects followed hop by
// hop on fresh connections.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/httptiming/response_head.hpp"
#include "core/net/web_url.hpp"
#include "core/json/json.hpp"

namespace vessa::httptiming {

inline constexpr int kMostHops = 11;
inline constexpr std::size_t kReadSize = 16384;
inline constexpr std::size_t kLargestHead = 65536;
inline constexpr std::size_t kBodyCap = 2097152;
inline constexpr std::size_t kHeaderValueCap = 200;
inline constexpr std::string_view kUserAgent =
    "Mozilla/5.0 (Linux; Android 14) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/130.0.0.0 Mobile Safari/537.36 "
    "VessaHttpTiming/1";

struct Header {
    std::string name;
    std::string value;
    friend bool operator==(const Header&, const Header&) = default;
};

struct Hop {
    std::string url;
    std::optional<std::uint16_t> status;
    std::optional<std::string> http_version;
    std::optional<std::string> error;
    std::optional<std::string> error_detail;
    std::optional<std::string> address;
    std::optional<double> dns_ms;
    std::optional<double> connect_ms;
    std::optional<double> tls_ms;
    std::optional<double> ttfb_ms;
    std::optional<double> download_ms;
    double total_ms = 0;
    std::optional<std::string> tls_version;
    std::optional<std::string> alpn;
    std::optional<std::uint64_t> size_bytes;
    bool truncated = false;
    std::optional<std::string> server;
    std::vector<Header> headers;
    std::optional<std::string> location;
};

struct TimingReport {
    std::string url;
    std::vector<Hop> hops;
    std::optional<std::string> error;
    double total_ms = 0;
};

json::Json to_json(const Hop& hop);
json::Json to_json(const TimingReport& report);

// The request a hop writes, byte for byte.
std::string timing_request(const net::WebUrl& url);

// The headers a hop reports: the listed names in list order, each header of a name in response
// order, values cut to 200 characters.
std::vector<Header> selected_headers(const HeaderList& headers);

// tool_http_timing. Never fails: every failure is reported inside the result.
boost::asio::awaitable<TimingReport> tool_http_timing(std::string url);

} // namespace vessa::httptiming
