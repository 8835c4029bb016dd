#include "core/publicip/lookup_public_ip.hpp"

#include <memory>

#include <curl/curl.h>

#include "core/common/curl_easy.hpp"
#include "core/publicip/parse_trace.hpp"
#include "core/runtime/blocking.hpp"

namespace vessa {

namespace {

constexpr long kRequestLimitMs = 5'000;
// The trace answer is a few hundred bytes; anything far larger is not one.
constexpr std::size_t kMaxBody = 64 * 1024;

} // namespace

std::string proxy_url(const ProxyEndpoint& proxy)
{
    const bool bracket = proxy.host.find(':') != std::string::npos && proxy.host.find('[') == std::string::npos;
    std::string host = bracket ? "[" + proxy.host + "]" : proxy.host;
    return std::string(proxy.socks ? "socks5h" : "http") + "://" + host + ":" + std::to_string(proxy.port);
}

std::expected<NetworkGeoInfo, std::string> fetch_trace(const std::string& url, const std::optional<ProxyEndpoint>& proxy,
                                                       WithoutProxy without)
{
    CurlEasy easy(curl_easy_init());
    if (!easy) {
        return std::unexpected("couldn't create the HTTP client");
    }
    CURL* handle = easy.get();
    char error[CURL_ERROR_SIZE] = {};
    CappedBody body(kMaxBody);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, kRequestLimitMs);
    // A request given up while the system resolver still waits leaves that lookup to end on its
    // own; otherwise libcurl waits for it, and a resolver that never answers doubles the limit.
    curl_easy_setopt(handle, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    curl_easy_setopt(handle, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    set_program_trust_anchors(handle);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &collect_capped);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
    if (proxy) {
        const auto address = proxy_url(*proxy);
        if (curl_easy_setopt(handle, CURLOPT_PROXY, address.c_str()) != CURLE_OK) {
            return std::unexpected("invalid proxy address " + address);
        }
    } else if (without == WithoutProxy::direct) {
        // An empty proxy keeps libcurl away from the environment variables.
        curl_easy_setopt(handle, CURLOPT_PROXY, "");
    }
    // Otherwise libcurl follows the proxy environment variables by itself.

    const CURLcode code = curl_easy_perform(handle);
    if (code != CURLE_OK && !body.too_large) {
        return std::unexpected(error[0] != '\0' ? std::string(error) : std::string(curl_easy_strerror(code)));
    }
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) {
        return std::unexpected("IP lookup returned HTTP " + std::to_string(status));
    }
    if (body.too_large) {
        return std::unexpected("unexpected response from IP lookup");
    }
    if (auto info = parse_trace(body.bytes)) {
        return *info;
    }
    return std::unexpected("unexpected response from IP lookup");
}

boost::asio::awaitable<std::expected<NetworkGeoInfo, std::string>> lookup_public_ip(std::optional<ProxyEndpoint> proxy,
                                                                                   WithoutProxy without)
{
    auto attempts = [proxy = std::move(proxy), without]() -> std::expected<NetworkGeoInfo, std::string> {
        std::string last_error = "IP lookup failed";
        for (const auto& url : kTraceUrls) {
            auto answer = fetch_trace(url, proxy, without);
            if (answer) {
                return answer;
            }
            last_error = std::move(answer.error());
        }
        return std::unexpected(std::move(last_error));
    };
    co_return co_await run_blocking(std::move(attempts));
}

} // namespace vessa
