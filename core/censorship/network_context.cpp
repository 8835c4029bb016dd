#include "core/censorship/network_context.hpp"

#include <boost/asio/this_coro.hpp>
#include <curl/curl.h>

#include "core/asndb/asn_database.hpp"
#include "core/censorship/direct_request.hpp"
#include "core/common/curl_easy.hpp"
#include "core/dohjson/doh_json.hpp"
#include "core/json/record_reader.hpp"
#include "core/net/current_interface.hpp"
#include "core/publicip/lookup_public_ip.hpp"
#include "core/runtime/blocking.hpp"

namespace vessa::censorship {

namespace network_context_detail {

std::optional<std::string> unless_empty(const std::string& text)
{
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

} // namespace network_context_detail

using namespace network_context_detail;

void to_json(json::Json& out, const NetworkContext& context)
{
    out = json::Json::object();
    json::put_nullable(out, "country", context.country);
    json::put_nullable(out, "asn", context.asn);
    json::put_nullable(out, "asOrganization", context.as_organization);
}

void to_json(json::Json& out, const ConnectionInfo& info)
{
    out = json::Json::object();
    json::put_nullable(out, "ip", info.ip);
    json::put_nullable(out, "country", info.country);
    json::put_nullable(out, "asn", info.asn);
    json::put_nullable(out, "asOrganization", info.as_organization);
    json::put_nullable(out, "interface", info.interface_description);
    json::put_nullable(out, "localIp", info.local_ip);
}

json::Decoded<NetworkContext> NetworkContext::from_json(const json::Json& value)
{
    static constexpr std::string_view kFields[] = {"country", "asn", "asOrganization"};
    auto reader = json::RecordReader::open(value, "struct NetworkContext", kFields);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    NetworkContext context;
    if (auto error = reader->read_or("country", context.country)) {
        return std::unexpected(*error);
    }
    if (auto error = reader->read_or("asn", context.asn)) {
        return std::unexpected(*error);
    }
    if (auto error = reader->read_or("asOrganization", context.as_organization)) {
        return std::unexpected(*error);
    }
    return context;
}

std::expected<NetworkContext, std::string> fetch_cdn_meta(const std::string& url, const std::string& referer)
{
    CurlEasy handle(curl_easy_init());
    if (!handle) {
        return std::unexpected("failed to initialise the HTTP client");
    }
    CURL* h = handle.get();
    CappedBody body(kCdnMetaBodyCap);
    const std::string referer_header = "referer: " + referer;
    CurlList headers(curl_slist_append(nullptr, referer_header.c_str()));
    set_direct_request(h, url.c_str(), kCdnMetaLimitMs);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect_capped);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    const CURLcode code = curl_easy_perform(h);
    if (code != CURLE_OK) {
        return std::unexpected(body.too_large ? std::string("response body too large") : curl_easy_strerror(code));
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 400 && status <= 599) {
        return std::unexpected(std::string(status < 500 ? "HTTP status client error (" : "HTTP status server error (") +
                               std::to_string(status) + ")");
    }
    auto meta = dohjson::read_cdn_meta(body.bytes);
    if (!meta) {
        return std::unexpected(meta.error());
    }
    return NetworkContext{.country = meta->country, .asn = meta->asn, .as_organization = meta->as_organization};
}

boost::asio::awaitable<std::expected<NetworkContext, std::string>> network_context()
{
    if (asn_database_installed()) {
        auto lookup = lookup_public_ip(std::nullopt, WithoutProxy::direct);
        auto found = co_await std::move(lookup);
        if (found) {
            const auto address = parse_ip(found->ip);
            const auto network = address ? asn_lookup(*address) : std::nullopt;
            if (network) {
                co_return NetworkContext{.country = found->country.empty() ? network->country : found->country,
                    .asn = network->asn, .as_organization = network->name};
            }
        }
    }
    auto job = [] { return fetch_cdn_meta(); };
    auto meta = co_await run_blocking(std::move(job));
    co_return meta;
}

boost::asio::awaitable<std::expected<ConnectionInfo, std::string>> connection_info()
{
    auto lookup = lookup_public_ip(std::nullopt, WithoutProxy::direct);
    auto found = co_await std::move(lookup);
    if (!found) {
        co_return std::unexpected(found.error());
    }
    const auto network = asn_for_address(parse_ip(found->ip));
    auto snapshot_task = net::spawn_current_network_interface(co_await boost::asio::this_coro::executor);
    auto snapshot = co_await net::await_current_network_interface(std::move(snapshot_task));
    ConnectionInfo info;
    info.ip = unless_empty(found->ip);
    info.country = unless_empty(found->country);
    if (network) {
        info.asn = network->asn;
        info.as_organization = network->name;
    }
    if (snapshot) {
        info.interface_description = unless_empty(snapshot->description);
        info.local_ip = unless_empty(snapshot->local_ip);
    }
    co_return info;
}

} // namespace vessa::censorship
