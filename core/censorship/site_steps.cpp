#include "core/censorship/site_steps.hpp"

#include <algorithm>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include "core/censorship/direct_request.hpp"
#include "core/censorship/site_verdict.hpp"
#include "core/common/address_text.hpp"
#include "core/common/ascii_text.hpp"
#include "core/common/clock.hpp"
#include "core/common/curl_easy.hpp"
#include "core/common/utf8.hpp"
#include "core/runtime/blocking.hpp"
#include "core/runtime/time_limit.hpp"
#include "core/tls/tls_configs.hpp"

namespace vessa::censorship {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace site_steps_detail {

// What the curl callbacks collect during one fetch.
struct FetchState {
    Instant start;
    std::string status_line;
    std::string location_value;
    bool head_done = false;
    std::uint32_t head_ms = 0;
    std::uint16_t status = 0;
    std::string location;
    std::string body;
};

std::uint16_t status_of_line(std::string_view line)
{
    // "HTTP/1.1 200 OK"
    const auto space = line.find(' ');
    if (space == std::string_view::npos || line.size() < space + 4) {
        return 0;
    }
    unsigned value = 0;
    for (std::size_t at = space + 1; at < space + 4; ++at) {
        if (line[at] < '0' || line[at] > '9') {
            return 0;
        }
        value = value * 10 + static_cast<unsigned>(line[at] - '0');
    }
    return static_cast<std::uint16_t>(value);
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* state = static_cast<FetchState*>(user);
    const std::size_t length = size * count;
    if (state->head_done) {
        return length; // trailers
    }
    std::string_view line(data, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    if (line.starts_with("HTTP/")) {
        state->status_line = std::string(line);
        state->location_value.clear();
        return length;
    }
    if (line.empty()) {
        const auto status = status_of_line(state->status_line);
        if (status >= 200 || status == 101 || status < 100) {
            state->head_done = true;
            state->head_ms = elapsed_ms(state->start);
            state->status = status;
            state->location = printable_location(state->location_value);
        }
        return length;
    }
    const auto colon = line.find(':');
    if (colon != std::string_view::npos && ascii_lowercase(line.substr(0, colon)) == "location") {
        state->location_value = std::string(trim_ascii_space(line.substr(colon + 1)));
    }
    return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* state = static_cast<FetchState*>(user);
    const std::size_t length = size * count;
    state->body.append(data, length);
    // The chunk that crosses the limit is kept whole; the transfer then stops.
    return state->body.size() > kPageCollectLimit ? 0 : length;
}

std::string authority_of(const std::string& site, const std::optional<IpAddress>& literal)
{
    if (literal && literal->is_v6()) {
        return "[" + address_text(*literal) + "]";
    }
    return site;
}

} // namespace site_steps_detail

using namespace site_steps_detail;

std::string printable_location(std::string_view value)
{
    const bool printable = std::ranges::all_of(value, [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
    return printable ? std::string(value) : std::string();
}

asio::awaitable<TcpStepResult> tcp_step(IpAddress address, std::uint16_t port)
{
    const Instant start = MonotonicClock::now();
    const auto executor = co_await asio::this_coro::executor;
    tcp::socket socket(executor);
    auto connect = socket.async_connect(tcp::endpoint(address, port), asio::as_tuple(asio::use_awaitable));
    auto connected = co_await with_time_limit(kTcpStepLimit, std::move(connect));
    TcpStepResult result;
    result.step.ms = elapsed_ms(start);
    if (!connected) {
        result.step.error = "timeout";
        co_return result;
    }
    if (auto [error] = *connected; error) {
        result.step.error = error.message();
        co_return result;
    }
    result.step.ok = true;
    result.connection.emplace(std::move(socket));
    co_return result;
}

HandshakeEnd handshake_end_kind(const boost::system::error_code& error)
{
    if (error.category() != asio::error::get_ssl_category()) {
        return HandshakeEnd::other;
    }
    const auto code = static_cast<unsigned long>(error.value());
    if (ERR_GET_LIB(code) != ERR_LIB_SSL) {
        return HandshakeEnd::other;
    }
    const int reason = ERR_GET_REASON(code);
    if (reason == SSL_R_CERTIFICATE_VERIFY_FAILED) {
        return HandshakeEnd::certificate_failure;
    }
    // OpenSSL reports a received alert as its reason offset by SSL_AD_REASON_OFFSET.
    if (reason >= SSL_AD_REASON_OFFSET && reason < SSL_AD_REASON_OFFSET + 256) {
        return HandshakeEnd::server_alert;
    }
    return HandshakeEnd::other;
}

asio::awaitable<TlsStepResult> tls_step(tcp::socket connection, std::string server_name)
{
    const Instant start = MonotonicClock::now();
    TlsStepResult result;
    const bool literal = parse_ip(server_name).has_value();
    if (!literal && !server_name_acceptable(server_name)) {
        result.step.error = std::string(tlsinspect::invalid_dns_name_error());
        boost::system::error_code ignored;
        connection.close(ignored);
        co_return result;
    }
    const TlsConfig config = web_tls_config();
    asio::ssl::stream<tcp::socket> stream(std::move(connection), *config);
    if (!prepare_client_connection(stream.native_handle(), server_name)) {
        result.step.error = std::string(tlsinspect::invalid_dns_name_error());
        co_return result;
    }
    auto handshake = stream.async_handshake(asio::ssl::stream_base::client, asio::as_tuple(asio::use_awaitable));
    auto shaken = co_await with_time_limit(kTlsStepLimit, std::move(handshake));
    result.step.ms = elapsed_ms(start);
    boost::system::error_code ignored;
    if (!shaken) {
        result.step.error = "timeout";
    } else if (auto [error] = *shaken; error) {
        result.step.error = error.message();
        switch (handshake_end_kind(error)) {
        case HandshakeEnd::certificate_failure:
            result.step.certificate = tlsinspect::certificate_issue_kind(SSL_get_verify_result(stream.native_handle()));
            break;
        case HandshakeEnd::server_alert:
            result.server_alert = true;
            break;
        case HandshakeEnd::other:
            break;
        }
    } else {
        result.step.ok = true;
    }
    ERR_clear_error();
    stream.lowest_layer().close(ignored);
    co_return result;
}

bool http_step_follows(const TlsStepResult& tls)
{
    return tls.step.ok || (tls.server_alert && !tls.step.certificate);
}

PageFetch fetch_front_page_blocking(const std::string& site, const IpAddress& address, std::uint16_t port)
{
    FetchState state;
    state.start = MonotonicClock::now();
    PageFetch fetch;
    CurlEasy handle(curl_easy_init());
    if (!handle) {
        fetch.step.error = "failed to initialise the HTTP client";
        return fetch;
    }
    const auto literal = parse_ip(site);
    const std::string authority = authority_of(site, literal);
    const std::string url = "https://" + authority + (port == kSitePort ? "" : ":" + std::to_string(port)) + "/";
    CurlList pinned;
    if (!literal) {
        const std::string address_part = address.is_v6() ? "[" + address_text(address) + "]" : address_text(address);
        pinned.reset(curl_slist_append(nullptr, (site + ":" + std::to_string(port) + ":" + address_part).c_str()));
    }
    char error_buffer[CURL_ERROR_SIZE] = {};
    CURL* h = handle.get();
    set_request_via_environment_proxy(h, url.c_str(), kHttpStepLimitMs);
    if (pinned) {
        curl_easy_setopt(h, CURLOPT_RESOLVE, pinned.get());
    }
    curl_easy_setopt(h, CURLOPT_USERAGENT, kBrowserUserAgent);
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, nullptr);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &state);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
    const CURLcode code = curl_easy_perform(h);
    if (!state.head_done) {
        HttpClientError error{curl_easy_strerror(code), {}};
        if (error_buffer[0] != '\0' && error.text != error_buffer) {
            error.causes.emplace_back(error_buffer);
        }
        fetch.step.ms = elapsed_ms(state.start);
        fetch.step.error = error_chain_text(error);
        return fetch;
    }
    fetch.step.ok = true;
    fetch.step.ms = state.head_ms;
    fetch.step.status = state.status;
    fetch.location = std::move(state.location);
    fetch.page = utf8_lossy(state.body);
    fetch.complete = state.body.size() <= kPageCollectLimit;
    fetch.step.hint = classify_block_page(state.status, fetch.location, fetch.page, fetch.complete);
    return fetch;
}

asio::awaitable<HttpStep> http_step(std::string site, IpAddress address)
{
    auto job = [site, address] { return fetch_front_page_blocking(site, address).step; };
    // curl ends the request at 12 s; the extra wait only guards against a stuck client, and lets
    // a cancelled check stop waiting.
    auto step = co_await run_blocking_with_limit(std::chrono::milliseconds(kHttpStepLimitMs + 3'000), std::move(job));
    if (!step) {
        co_return HttpStep{.ms = static_cast<std::uint32_t>(kHttpStepLimitMs), .error = "timeout"};
    }
    co_return std::move(*step);
}

} // namespace vessa::censorship
