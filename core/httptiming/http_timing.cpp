#include "core/httptiming/http_timing.hpp"

#include <chrono>
#include <cmath>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <openssl/err.h>
#include <openssl/x509_vfy.h>

#include "core/common/address_text.hpp"
#include "core/common/ascii_text.hpp"
#include "core/common/clock.hpp"
#include "core/common/utf8.hpp"
#include "core/resolve/resolve_host.hpp"
#include "core/runtime/time_limit.hpp"
#include "core/tls/handshake_clock.hpp"
#include "core/tls/tls_configs.hpp"
#include "core/tlsinspect/cert_issue.hpp"
#include "core/tlsinspect/tls_probe.hpp"

namespace vessa::httptiming {

namespace asio = boost::asio;
using asio::ip::tcp;
using tlsinspect::round_tenth_ms;

namespace {

constexpr std::chrono::seconds kResolveLimit{5};
constexpr std::chrono::seconds kConnectLimit{8};
constexpr std::chrono::seconds kHandshakeLimit{8};
constexpr std::chrono::seconds kResponseLimit{20};

constexpr std::string_view kSelectedHeaders[] = {"content-type", "content-encoding", "cache-control", "age", "via",
    "x-cache", "cf-cache-status", "cf-ray", "x-served-by", "x-amz-cf-pop", "x-amz-cf-id", "x-vercel-id",
    "server-timing", "strict-transport-security", "alt-svc", "x-powered-by"};

std::string first_characters(std::string_view text, std::size_t count)
{
    std::size_t at = 0;
    for (std::size_t taken = 0; taken < count && at < text.size(); ++taken) {
        at += code_point_at(text, at).length;
    }
    return std::string(text.substr(0, at));
}

std::optional<std::uint64_t> content_length(const HeaderList& headers)
{
    auto value = header_value(headers, "content-length");
    if (!value) {
        return std::nullopt;
    }
    const auto text = trim_ascii_space(*value);
    if (text.empty() || text.size() > 20) {
        return std::nullopt;
    }
    std::uint64_t length = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const std::uint64_t digit = static_cast<unsigned>(c - '0');
        if (length > (UINT64_MAX - digit) / 10) {
            return std::nullopt;
        }
        length = length * 10 + digit;
    }
    return length;
}

bool is_chunked(const HeaderList& headers)
{
    auto value = header_value(headers, "transfer-encoding");
    if (!value) {
        return false;
    }
    return ascii_lowercase(*value).find("chunked") != std::string::npos;
}

double ms_between(Instant from, Instant to)
{
    return round_tenth_ms(to - from);
}

// An interim head (100 Continue, 103 Early Hints) comes before the final one; 101 switches
// protocols and so is final.
bool is_interim(std::uint16_t status)
{
    return status >= 100 && status <= 199 && status != 101;
}

struct ReadOutcome {
    std::string buffer;     // from the final head on
    std::optional<ResponseHead> head;
    bool closed = false;    // the server closed the connection
    std::optional<Instant> first_byte;
    std::optional<Instant> last_byte;
};

// Whether the body after `head` is complete by the hop's rules.
bool body_done(const ResponseHead& head, std::string_view body)
{
    if ((head.status >= 100 && head.status <= 199) || head.status == 204 || head.status == 304) {
        return true;
    }
    if (auto length = content_length(head.headers)) {
        return body.size() >= std::min<std::uint64_t>(*length, kBodyCap);
    }
    if (is_chunked(head.headers) && chunked_body_size(body).complete) {
        return true;
    }
    return body.size() >= kBodyCap;
}

template <class Stream>
asio::awaitable<ReadOutcome> read_response(Stream& stream, Instant deadline)
{
    ReadOutcome outcome;
    std::vector<char> chunk(kReadSize);
    const auto token = asio::as_tuple(asio::use_awaitable);
    while (true) {
        const auto now = MonotonicClock::now();
        if (now >= deadline) {
            co_return outcome;
        }
        auto read = co_await with_time_limit(deadline - now, stream.async_read_some(asio::buffer(chunk), token));
        if (!read) {
            co_return outcome;
        }
        auto [read_error, size] = *read;
        if (size > 0) {
            const auto arrived = MonotonicClock::now();
            if (!outcome.first_byte) {
                outcome.first_byte = arrived;
            }
            outcome.last_byte = arrived;
            outcome.buffer.append(chunk.data(), size);
        }
        if (read_error) {
            outcome.closed = read_error == asio::error::eof || read_error == asio::ssl::error::stream_truncated;
            co_return outcome;
        }
        if (size == 0) {
            outcome.closed = true;
            co_return outcome;
        }
        while (!outcome.head) {
            auto head = parse_response_head(outcome.buffer);
            if (!head) {
                break;
            }
            if (is_interim(head->status)) {
                outcome.buffer.erase(0, head->head_len);
                continue;
            }
            outcome.head = std::move(head);
        }
        if (!outcome.head) {
            if (outcome.buffer.size() > kLargestHead) {
                co_return outcome;
            }
            continue;
        }
        if (body_done(*outcome.head, std::string_view(outcome.buffer).substr(outcome.head->head_len))) {
            co_return outcome;
        }
    }
}

// Writes the request and reads the answer into `hop`; the request start is noted first.
template <class Stream>
asio::awaitable<void> exchange(Stream& stream, const net::WebUrl& url, Hop& hop, Instant hop_start)
{
    const std::string request = timing_request(url);
    const auto request_start = MonotonicClock::now();
    auto [write_error, written] = co_await asio::async_write(stream, asio::buffer(request), asio::as_tuple(asio::use_awaitable));
    if (write_error || written == 0) {
        hop.error = "request_failed";
        hop.error_detail = write_error ? write_error.message() : std::string("no bytes were accepted");
        hop.total_ms = ms_between(hop_start, MonotonicClock::now());
        co_return;
    }
    auto outcome = co_await read_response(stream, request_start + kResponseLimit);
    if (outcome.first_byte) {
        hop.ttfb_ms = ms_between(request_start, *outcome.first_byte);
        hop.download_ms = ms_between(*outcome.first_byte, *outcome.last_byte);
    }
    hop.total_ms = ms_between(hop_start, MonotonicClock::now());
    if (!outcome.head) {
        hop.error = outcome.first_byte ? "bad_response" : "timeout";
        co_return;
    }
    const auto& head = *outcome.head;
    hop.status = head.status;
    hop.http_version = head.version;
    hop.server = header_value(head.headers, "server");
    hop.location = header_value(head.headers, "location");
    hop.headers = selected_headers(head.headers);
    const auto body = std::string_view(outcome.buffer).substr(head.head_len);
    const bool chunked = is_chunked(head.headers);
    if (auto length = content_length(head.headers); length && !chunked) {
        hop.size_bytes = *length;
    } else if (chunked) {
        hop.size_bytes = chunked_body_size(body).data_bytes;
    } else {
        hop.size_bytes = body.size();
    }
    hop.truncated = body.size() >= kBodyCap && !outcome.closed;
}

asio::awaitable<Hop> run_hop(const net::WebUrl& url)
{
    Hop hop;
    hop.url = url.text();
    const auto hop_start = MonotonicClock::now();
    auto finish = [&] { hop.total_ms = ms_between(hop_start, MonotonicClock::now()); };
    const std::string host = url.bare_host();
    const std::uint16_t port = url.effective_port();

    std::optional<IpAddress> address;
    if (url.host_is_domain()) {
        const auto lookup_start = MonotonicClock::now();
        address = co_await lookup_preferring_ipv4(host, kResolveLimit);
        hop.dns_ms = ms_between(lookup_start, MonotonicClock::now());
        if (!address) {
            hop.error = "resolve_failed";
            finish();
            co_return hop;
        }
    } else {
        address = parse_ip(host);
    }
    hop.address = address_text(*address);

    const auto executor = co_await asio::this_coro::executor;
    tcp::socket socket(executor);
    const auto connect_start = MonotonicClock::now();
    auto connected = co_await with_time_limit(kConnectLimit,
        socket.async_connect(tcp::endpoint(*address, port), asio::as_tuple(asio::use_awaitable)));
    hop.connect_ms = ms_between(connect_start, MonotonicClock::now());
    if (!connected) {
        hop.error = "connect_timeout";
        finish();
        co_return hop;
    }
    if (auto [error] = *connected; error) {
        hop.error = "connect_failed";
        hop.error_detail = error.message();
        finish();
        co_return hop;
    }
    boost::system::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);

    if (url.scheme == "http") {
        co_await exchange(socket, url, hop, hop_start);
        co_return hop;
    }
    asio::ssl::stream<tcp::socket> stream(std::move(socket), *timing_tls_config());
    if (!server_name_acceptable(host) || !prepare_client_connection(stream.native_handle(), host)) {
        hop.error = "bad_url";
        hop.error_detail = std::string(tlsinspect::invalid_dns_name_error());
        finish();
        co_return hop;
    }
    const HandshakeClock handshake_clock(stream.native_handle());
    const auto handshake_start = MonotonicClock::now();
    auto shaken = co_await with_time_limit(kHandshakeLimit,
        stream.async_handshake(asio::ssl::stream_base::client, asio::as_tuple(asio::use_awaitable)));
    hop.tls_ms = ms_between(handshake_start, handshake_clock.done().value_or(MonotonicClock::now()));
    if (!shaken) {
        hop.error = "tls_timeout";
        finish();
        co_return hop;
    }
    if (auto [error] = *shaken; error) {
        hop.error = "tls_failed";
        const long verify = SSL_get_verify_result(stream.native_handle());
        hop.error_detail = verify != X509_V_OK
                               ? std::string(tlsinspect::cert_issue_text(tlsinspect::certificate_issue_kind(verify)))
                               : error.message();
        ERR_clear_error();
        finish();
        co_return hop;
    }
    const auto version = tlsinspect::tls_version_name(SSL_version(stream.native_handle()));
    if (!version.empty()) {
        hop.tls_version = version;
    }
    const unsigned char* alpn = nullptr;
    unsigned int alpn_length = 0;
    SSL_get0_alpn_selected(stream.native_handle(), &alpn, &alpn_length);
    hop.alpn = alpn_length > 0 ? utf8_lossy({reinterpret_cast<const char*>(alpn), alpn_length}) : std::string("http/1.1");
    co_await exchange(stream, url, hop, hop_start);
    co_return hop;
}

bool is_redirect(std::uint16_t status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

std::string timing_request(const net::WebUrl& url)
{
    std::string target = url.path;
    if (url.query) {
        target += "?" + *url.query;
    }
    std::string host = url.host;
    if (url.port) {
        host += ":" + std::to_string(*url.port);
    }
    return "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\nUser-Agent: " + std::string(kUserAgent) +
           "\r\nAccept: */*\r\nAccept-Encoding: identity\r\nConnection: close\r\n\r\n";
}

std::vector<Header> selected_headers(const HeaderList& headers)
{
    std::vector<Header> selected;
    for (auto name : kSelectedHeaders) {
        for (const auto& [header, value] : headers) {
            if (header == name) {
                selected.push_back({header, first_characters(value, kHeaderValueCap)});
            }
        }
    }
    return selected;
}

asio::awaitable<TimingReport> tool_http_timing(std::string input)
{
    TimingReport report;
    std::string_view text = input;
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) {
        text.remove_prefix(1);
    }
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) {
        text.remove_suffix(1);
    }
    if (text.empty()) {
        report.error = "bad_url";
        co_return report;
    }
    std::string typed(text);
    if (typed.find("://") == std::string::npos) {
        typed = "https://" + typed;
    }
    auto url = net::parse_web_url(typed);
    if (!url) {
        report.error = "bad_url";
        co_return report;
    }
    report.url = url->text();
    for (int hop_number = 0; hop_number < kMostHops; ++hop_number) {
        auto hop = co_await run_hop(*url);
        report.total_ms = std::round((report.total_ms + hop.total_ms) * 10.0) / 10.0;
        report.error = hop.error;
        std::optional<net::WebUrl> next;
        if (hop.status && is_redirect(*hop.status) && hop.location) {
            // The tool shows where a page really leads, so a secure page that sends the browser
            // to plain HTTP is followed there too, and that hop is shown without TLS.
            next = net::resolve_web_url(*url, trim_ascii_space(*hop.location));
        }
        report.hops.push_back(std::move(hop));
        if (!next) {
            break;
        }
        if (hop_number == kMostHops - 1) {
            report.error = "too_many_redirects";
            break;
        }
        url = std::move(next);
    }
    co_return report;
}

json::Json to_json(const Hop& hop)
{
    json::Json out = json::Json::object();
    out["url"] = hop.url;
    json::put_nullable(out, "status", hop.status);
    json::put_nullable(out, "httpVersion", hop.http_version);
    json::put_nullable(out, "error", hop.error);
    json::put_nullable(out, "errorDetail", hop.error_detail);
    json::put_nullable(out, "address", hop.address);
    json::put_nullable(out, "dnsMs", hop.dns_ms);
    json::put_nullable(out, "connectMs", hop.connect_ms);
    json::put_nullable(out, "tlsMs", hop.tls_ms);
    json::put_nullable(out, "ttfbMs", hop.ttfb_ms);
    json::put_nullable(out, "downloadMs", hop.download_ms);
    out["totalMs"] = hop.total_ms;
    json::put_nullable(out, "tlsVersion", hop.tls_version);
    json::put_nullable(out, "alpn", hop.alpn);
    json::put_nullable(out, "sizeBytes", hop.size_bytes);
    out["truncated"] = hop.truncated;
    json::put_nullable(out, "server", hop.server);
    json::Json headers = json::Json::array();
    for (const auto& header : hop.headers) {
        headers.push_back(json::Json{{"name", header.name}, {"value", header.value}});
    }
    out["headers"] = std::move(headers);
    json::put_nullable(out, "location", hop.location);
    return out;
}

json::Json to_json(const TimingReport& report)
{
    json::Json out = json::Json::object();
    out["url"] = report.url;
    json::Json hops = json::Json::array();
    for (const auto& hop : report.hops) {
        hops.push_back(to_json(hop));
    }
    out["hops"] = std::move(hops);
    json::put_nullable(out, "error", report.error);
    out["totalMs"] = report.total_ms;
    return out;
}

} // namespace vessa::httptiming
