#include "core/interception/interception_probes.hpp"

#include <algorithm>
#include <array>
#include <memory>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <curl/curl.h>
#include <openssl/err.h>

#include "core/common/ascii_text.hpp"
#include "core/common/clock.hpp"
#include "core/common/utf8.hpp"
#include "core/resolve/resolve_host.hpp"
#include "core/runtime/blocking.hpp"
#include "core/runtime/time_limit.hpp"
#include "core/tls/tls_configs.hpp"
#include "core/tlsinspect/cert_issue.hpp"
#include "core/tlsinspect/recording_verifier.hpp"

namespace vessa::interception {

namespace asio = boost::asio;
using asio::ip::tcp;
using tlsinspect::Bytes;
using tlsinspect::read_der_tlv;

namespace {

constexpr std::chrono::seconds kProbeLimit{6};
constexpr std::chrono::seconds kLookupLimit{5};
constexpr long kRequestLimitMs = 6000;
constexpr std::size_t kBodyReadLimit = 16383;
constexpr std::size_t kExcerptBytes = 2048;

constexpr std::array<std::uint8_t, 3> kCommonNameOid{0x55, 0x04, 0x03};
constexpr std::array<std::uint8_t, 3> kOrganizationOid{0x55, 0x04, 0x0A};

TlsProbeResult tls_failure(const std::string& host, const char* word, Instant start)
{
    TlsProbeResult result;
    result.host = host;
    result.error = word;
    result.ms = elapsed_ms(start);
    result.kind = TlsProbeKind::failed;
    return result;
}

// Connect directly or through the proxy: the socket, or the failure word.
asio::awaitable<std::expected<tcp::socket, const char*>> open_connection(
    const std::optional<proxy::ProxyServer>& proxy_server, const std::string& host)
{
    if (proxy_server) {
        auto tunnel = co_await proxy::check_proxy(kProbeLimit, *proxy_server, host, 443);
        if (!tunnel) {
            co_return std::unexpected("connect");
        }
        co_return std::move(tunnel->socket);
    }
    auto lookup = [host] { return system_lookup(host); };
    auto answer = co_await run_blocking_with_limit(kLookupLimit, std::move(lookup));
    if (!answer || !*answer || (*answer)->empty()) {
        co_return std::unexpected("dns");
    }
    tcp::socket socket(co_await asio::this_coro::executor);
    auto [error] = co_await socket.async_connect(tcp::endpoint((*answer)->front(), 443), asio::as_tuple(asio::use_awaitable));
    if (error) {
        co_return std::unexpected("connect");
    }
    co_return std::move(socket);
}

struct TlsAttempt {
    std::optional<std::string> error; // the handshake's message
    std::optional<long> verify_error;
    std::optional<std::string> failure_word; // before the handshake
};

asio::awaitable<TlsAttempt> attempt_tls(std::optional<proxy::ProxyServer> proxy_server, std::string host,
    asio::ssl::context& context)
{
    auto connection = co_await open_connection(proxy_server, host);
    if (!connection) {
        co_return TlsAttempt{.failure_word = connection.error()};
    }
    asio::ssl::stream<tcp::socket> stream(std::move(*connection), context);
    if (!prepare_client_connection(stream.native_handle(), host)) {
        co_return TlsAttempt{.failure_word = "other"};
    }
    auto [error] = co_await stream.async_handshake(asio::ssl::stream_base::client, asio::as_tuple(asio::use_awaitable));
    TlsAttempt attempt;
    if (error) {
        attempt.error = error.message();
        const long verify = SSL_get_verify_result(stream.native_handle());
        if (verify != X509_V_OK) {
            attempt.verify_error = verify;
        }
        ERR_clear_error();
    }
    boost::system::error_code ignored;
    stream.lowest_layer().close(ignored);
    co_return attempt;
}

std::string_view kind_text(TlsProbeKind kind)
{
    switch (kind) {
    case TlsProbeKind::ok:
        return "ok";
    case TlsProbeKind::unknown_issuer:
        return "unknown_issuer";
    case TlsProbeKind::wrong_name:
        return "wrong_name";
    case TlsProbeKind::other_certificate:
        return "other_certificate";
    case TlsProbeKind::failed:
        break;
    }
    return "failed";
}

std::string_view verdict_text(IntegrityVerdict verdict)
{
    switch (verdict) {
    case IntegrityVerdict::ok:
        return "ok";
    case IntegrityVerdict::body_differs:
        return "body_differs";
    case IntegrityVerdict::status_differs:
        return "status_differs";
    case IntegrityVerdict::redirected:
        return "redirected";
    case IntegrityVerdict::injected:
        return "injected";
    case IntegrityVerdict::failed:
        break;
    }
    return "failed";
}

IntegrityResult integrity_failure(const IntegrityTarget& target, const char* word, Instant start)
{
    IntegrityResult result;
    result.label = target.label;
    result.url = target.url;
    result.error = word;
    result.ms = elapsed_ms(start);
    result.verdict = IntegrityVerdict::failed;
    return result;
}

// What the HTTP client gathered of one answer.
struct Fetched {
    CURLcode code = CURLE_OK;
    std::vector<std::string> header_lines; // of the last response head
    std::string body;
};

std::size_t collect_body(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* fetched = static_cast<Fetched*>(user);
    fetched->body.append(data, size * count);
    // A little over 16 KiB is enough; stopping here ends the transfer with a write error.
    return fetched->body.size() > kBodyReadLimit ? 0 : size * count;
}

std::size_t collect_header(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* fetched = static_cast<Fetched*>(user);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        fetched->header_lines.clear(); // a new head (after an interim one) starts over
    }
    line = trim_ascii_space(line);
    if (!line.empty()) {
        fetched->header_lines.emplace_back(line);
    }
    return size * count;
}

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

std::optional<std::string> proxy_address(const proxy::ProxyServer& server)
{
    const std::string host = server.host.find(':') != std::string::npos ? "[" + server.host + "]" : server.host;
    return std::string(server.scheme == proxy::ProxyScheme::http ? "http" : "socks5h") + "://" + host + ":" +
           std::to_string(server.port);
}

// Runs on the blocking pool: the request bounded by the client's own 6 s limit.
std::expected<Fetched, const char*> fetch(const std::optional<proxy::ProxyServer>& proxy_server, const std::string& url)
{
    std::unique_ptr<CURL, CurlDeleter> easy(curl_easy_init());
    if (!easy) {
        return std::unexpected("other");
    }
    CURL* handle = easy.get();
    Fetched fetched;
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, kRequestLimitMs);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, 16384L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &collect_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &fetched);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &collect_header);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &fetched);
    if (proxy_server) {
        const auto address = proxy_address(*proxy_server);
        if (curl_easy_setopt(handle, CURLOPT_PROXY, address->c_str()) != CURLE_OK) {
            return std::unexpected("other");
        }
    } else {
        // No proxy at all, whatever the environment says.
        curl_easy_setopt(handle, CURLOPT_PROXY, "");
    }
    fetched.code = curl_easy_perform(handle);
    if (fetched.code != CURLE_OK && !(fetched.code == CURLE_WRITE_ERROR && !fetched.header_lines.empty()) &&
        !(fetched.code == CURLE_RECV_ERROR && !fetched.header_lines.empty()) &&
        !(fetched.code == CURLE_PARTIAL_FILE && !fetched.header_lines.empty())) {
        switch (fetched.code) {
        case CURLE_OPERATION_TIMEDOUT:
            return std::unexpected("timeout");
        case CURLE_COULDNT_CONNECT:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return std::unexpected("connect");
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
        default:
            return std::unexpected("other");
        }
    }
    return fetched;
}

bool body_matches(const IntegrityTarget& target, const std::string& body)
{
    if (target.body_match == BodyMatch::exact) {
        return body == target.expected_body;
    }
    return utf8_lossy(body).find(target.expected_body) != std::string::npos;
}

// The host of an absolute URL, through libcurl's own parser.
std::optional<std::string> absolute_url_host(const std::string& text)
{
    CURLU* url = curl_url();
    std::optional<std::string> host;
    if (curl_url_set(url, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK) {
        char* part = nullptr;
        if (curl_url_get(url, CURLUPART_HOST, &part, 0) == CURLUE_OK && part != nullptr && part[0] != '\0') {
            host = part;
        }
        curl_free(part);
    }
    curl_url_cleanup(url);
    return host;
}

} // namespace

std::pair<std::optional<std::string>, std::optional<std::string>> certificate_issuer(Bytes der)
{
    using Names = std::pair<std::optional<std::string>, std::optional<std::string>>;
    auto certificate = read_der_tlv(der);
    if (!certificate) {
        return {};
    }
    auto tbs = read_der_tlv(certificate->content);
    if (!tbs) {
        return {};
    }
    auto first = read_der_tlv(tbs->content);
    if (!first) {
        return {};
    }
    Bytes after_version = first->tag == 0xA0 ? first->rest : tbs->content;
    auto serial = read_der_tlv(after_version);
    if (!serial) {
        return {};
    }
    auto signature = read_der_tlv(serial->rest);
    if (!signature) {
        return {};
    }
    auto issuer = read_der_tlv(signature->rest);
    if (!issuer) {
        return {};
    }
    Names names;
    Bytes sets = issuer->content;
    while (auto set = read_der_tlv(sets)) {
        sets = set->rest;
        Bytes attributes = set->content;
        while (auto attribute = read_der_tlv(attributes)) {
            attributes = attribute->rest;
            auto oid = read_der_tlv(attribute->content);
            if (!oid) {
                return {};
            }
            auto value = read_der_tlv(oid->rest);
            if (!value) {
                return {};
            }
            const std::string_view text(reinterpret_cast<const char*>(value->content.data()), value->content.size());
            if (std::ranges::equal(oid->content, kCommonNameOid)) {
                names.first = utf8_lossy(text);
            } else if (std::ranges::equal(oid->content, kOrganizationOid)) {
                names.second = utf8_lossy(text);
            }
        }
    }
    return names;
}

bool issuer_unexpected(const std::optional<std::string>& common_name, const std::optional<std::string>& organization,
    const std::vector<std::string>& fragments)
{
    const std::string joined = ascii_lowercase(common_name.value_or("") + " " + organization.value_or(""));
    if (trim_ascii_space(joined).empty()) {
        return false;
    }
    return std::ranges::none_of(fragments, [&](const std::string& fragment) { return joined.find(fragment) != std::string::npos; });
}

std::vector<std::string> integrity_markers(const std::vector<std::pair<std::string, std::string>>& headers,
    std::string_view body, bool proxy_in_use, bool via_allowed)
{
    static constexpr std::string_view kProxyHeaders[] = {"x-forwarded-for", "forwarded", "x-forwarded-proto",
        "x-real-ip", "x-bluecoat-via", "x-squid-error", "x-cache-lookup", "proxy-agent", "proxy-connection",
        "x-proxy-id", "x-via"};
    std::vector<std::string> markers;
    if (!proxy_in_use) {
        for (const auto& [name, value] : headers) {
            const auto lowered = ascii_lowercase(name);
            if (std::ranges::find(kProxyHeaders, lowered) != std::end(kProxyHeaders) || (lowered == "via" && !via_allowed)) {
                markers.push_back("header:" + lowered);
            }
        }
    }
    const auto text = ascii_lowercase(utf8_lossy(body));
    if (text.find("<script") != std::string::npos || text.find("<iframe") != std::string::npos) {
        markers.emplace_back("body:script");
    }
    return markers;
}

asio::awaitable<TlsProbeResult> probe_tls_interception(std::optional<proxy::ProxyServer> proxy_server, TlsProbeTarget target)
{
    const auto start = MonotonicClock::now();
    if (!server_name_acceptable(target.host)) {
        co_return tls_failure(target.host, "other", start);
    }
    asio::ssl::context context(asio::ssl::context::tls_client);
    SSL_CTX* native = context.native_handle();
    SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION);
    SSL_CTX_set_cert_store(native, web_pki_root_store().release());
    SSL_CTX_set_verify(native, SSL_VERIFY_PEER, nullptr);
    static constexpr unsigned char kAlpn[] = {2, 'h', '2', 8, 'h', 't', 't', 'p', '/', '1', '.', '1'};
    SSL_CTX_set_alpn_protos(native, kAlpn, sizeof kAlpn);
    auto capture = std::make_shared<tlsinspect::Capture>();
    capture->install(native);

    auto attempt = co_await with_time_limit(kProbeLimit, attempt_tls(proxy_server, target.host, context));
    if (!attempt) {
        co_return tls_failure(target.host, "timeout", start);
    }
    if (attempt->failure_word) {
        co_return tls_failure(target.host, attempt->failure_word->c_str(), start);
    }
    TlsProbeResult result;
    result.host = target.host;
    if (auto seen = capture->seen()) {
        auto [common_name, organization] = certificate_issuer(*seen);
        result.issuer_cn = std::move(common_name);
        result.issuer_org = std::move(organization);
    }
    if (!attempt->error) {
        result.kind = TlsProbeKind::ok;
    } else {
        result.error = attempt->error;
        if (attempt->verify_error) {
            switch (tlsinspect::certificate_issue_kind(*attempt->verify_error)) {
            case tlsinspect::CertIssue::unknown_issuer:
                result.kind = TlsProbeKind::unknown_issuer;
                break;
            case tlsinspect::CertIssue::wrong_name:
                result.kind = TlsProbeKind::wrong_name;
                break;
            default:
                result.kind = TlsProbeKind::other_certificate;
                break;
            }
        } else {
            result.kind = TlsProbeKind::failed;
        }
    }
    result.unexpected_issuer = issuer_unexpected(result.issuer_cn, result.issuer_org, target.issuers);
    result.ms = elapsed_ms(start);
    co_return result;
}

asio::awaitable<IntegrityResult> check_http_integrity(std::optional<proxy::ProxyServer> proxy_server, IntegrityTarget target)
{
    const auto start = MonotonicClock::now();
    auto job = [proxy_server, url = target.url] { return fetch(proxy_server, url); };
    auto fetched = co_await run_blocking(std::move(job));
    if (!fetched) {
        co_return integrity_failure(target, fetched.error(), start);
    }
    IntegrityResult result;
    result.label = target.label;
    result.url = target.url;
    if (!fetched->header_lines.empty()) {
        const auto& first = fetched->header_lines.front();
        result.status_line = utf8_lossy(first);
        const auto space = first.find(' ');
        if (space != std::string::npos) {
            unsigned value = 0;
            std::size_t at = space + 1;
            while (at < first.size() && first[at] >= '0' && first[at] <= '9' && value < 100000) {
                value = value * 10 + static_cast<unsigned>(first[at++] - '0');
            }
            if (at > space + 1 && value <= 65535) {
                result.status = static_cast<std::uint16_t>(value);
            }
        }
        for (std::size_t index = 1; index < fetched->header_lines.size(); ++index) {
            const auto& line = fetched->header_lines[index];
            const auto colon = line.find(':');
            if (colon == std::string::npos) {
                continue;
            }
            result.headers.emplace_back(ascii_lowercase(trim_ascii_space(std::string_view(line).substr(0, colon))),
                utf8_lossy(trim_ascii_space(std::string_view(line).substr(colon + 1))));
        }
    }
    result.markers = integrity_markers(result.headers, fetched->body, proxy_server.has_value(), target.via_allowed);
    const auto status = result.status.value_or(0);
    if (status >= 300 && status <= 399) {
        result.verdict = IntegrityVerdict::redirected;
        for (const auto& [name, value] : result.headers) {
            if (name == "location") {
                result.location = absolute_url_host(value);
                break;
            }
        }
    } else if (result.status && status == target.expected_status) {
        result.verdict = !result.markers.empty()        ? IntegrityVerdict::injected
                         : body_matches(target, fetched->body) ? IntegrityVerdict::ok
                                                          : IntegrityVerdict::body_differs;
    } else {
        result.verdict = IntegrityVerdict::status_differs;
    }
    result.body_bytes = fetched->body.size();
    result.body_excerpt = utf8_lossy(std::string_view(fetched->body).substr(0, kExcerptBytes));
    result.truncated = result.body_bytes > kExcerptBytes;
    result.ms = elapsed_ms(start);
    co_return result;
}

json::Json to_json(const TlsProbeResult& result)
{
    json::Json out = json::Json::object();
    out["host"] = result.host;
    json::put_nullable(out, "issuerCn", result.issuer_cn);
    json::put_nullable(out, "issuerOrg", result.issuer_org);
    json::put_nullable(out, "error", result.error);
    out["ms"] = result.ms;
    out["unexpectedIssuer"] = result.unexpected_issuer;
    out["kind"] = std::string(kind_text(result.kind));
    return out;
}

json::Json to_json(const IntegrityResult& result)
{
    json::Json out = json::Json::object();
    out["label"] = result.label;
    out["url"] = result.url;
    out["statusLine"] = result.status_line;
    json::Json headers = json::Json::array();
    for (const auto& [name, value] : result.headers) {
        headers.push_back(json::Json::array({name, value}));
    }
    out["headers"] = std::move(headers);
    out["bodyExcerpt"] = result.body_excerpt;
    out["markers"] = result.markers;
    json::put_nullable(out, "location", result.location);
    json::put_nullable(out, "error", result.error);
    out["bodyBytes"] = result.body_bytes;
    json::put_nullable(out, "status", result.status);
    out["ms"] = result.ms;
    out["truncated"] = result.truncated;
    out["verdict"] = std::string(verdict_text(result.verdict));
    return out;
}

} // namespace vessa::interception
