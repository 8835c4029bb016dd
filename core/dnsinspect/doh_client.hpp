// DNS over HTTPS in its wire form: one POST of the query message, the answer message as the body.
// All inspections of the process share one HTTP client (connections, TLS sessions and name
// lookups are reused), built on first use with proxies switched off and no redirects followed.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/dnsinspect/exchange.hpp"

namespace vessa::dnsinspect {

// The body is capped at the largest DNS message.
inline constexpr std::size_t kMaxDohBody = kMaxDnsMessage;

// POSTs `query` to `url` within `limit` (connection, request and body). Runs on the blocking pool.
boost::asio::awaitable<Answer> doh_query(std::string url, std::vector<std::uint8_t> query,
    std::chrono::milliseconds limit);

// The same, blocking.
Answer doh_query_blocking(const std::string& url, const std::vector<std::uint8_t>& query,
    std::chrono::milliseconds limit);

} // namespace vessa::dnsinspect
