#include "core/iptest/ip_test.hpp"

#include <cmath>
#include <memory>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <curl/curl.h>

#include "core/asndb/asn_database.hpp"
#include "core/common/curl_easy.hpp"
#include "core/proxy/status_line.hpp"
#include "core/publicip/lookup_public_ip.hpp"
#include "core/publicip/parse_trace.hpp"
#include "core/resolve/resolve_host.hpp"
#include "core/runtime/blocking.hpp"
#include "core/runtime/run_all.hpp"
#include "core/runtime/time_limit.hpp"

namespace vessa::iptest {

namespace {

using namespace std::chrono_literals;
using boost::asio::ip::tcp;
using boost::asio::ip::udp;

constexpr long kTraceLimitMs = 5'000;
constexpr std::size_t kMaxTraceBody = 64 * 1024;

// The trace at an IPv6 literal: only an answer naming an IPv6 address counts. Blocking.
std::optional<NetworkGeoInfo> fetch_v6_trace(const std::string& url)
{
    CurlEasy easy(curl_easy_init());
    if (!easy) {
        return std::nullopt;
    }
    CURL* handle = easy.get();
    CappedBody body(kMaxTraceBody);
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    set_direct_https(handle, kTraceLimitMs);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &collect_capped);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
    // Whatever the status, the body is read as a trace.
    if (curl_easy_perform(handle) != CURLE_OK) {
        return std::nullopt;
    }
    auto info = parse_trace(body.bytes);
    if (!info) {
        return std::nullopt;
    }
    const auto address = parse_ip(info->ip);
    if (!address || !address->is_v6()) {
        return std::nullopt;
    }
    return info;
}

// The source address the system would use towards an IPv6 destination; connecting a UDP socket
// sends nothing.
std::optional<std::string> global_v6_source(const IpAddress& destination)
{
    boost::asio::io_context io;
    udp::socket socket(io);
    boost::system::error_code error;
    socket.open(udp::v6(), error);
    if (!error) {
        socket.bind(udp::endpoint(udp::v6(), 0), error);
    }
    if (!error) {
        socket.connect(udp::endpoint(destination, 53), error);
    }
    if (error) {
        return std::nullopt;
    }
    const auto local = socket.local_endpoint(error);
    if (error || !is_global_v6(local.address())) {
        return std::nullopt;
    }
    return local.address().to_string();
}

boost::asio::awaitable<boost::system::error_code> connect_to(tcp::socket& socket, tcp::endpoint endpoint)
{
    auto [error] = co_await socket.async_connect(endpoint, boost::asio::as_tuple(boost::asio::use_awaitable));
    co_return error;
}

boost::asio::awaitable<boost::system::error_code> write_all(tcp::socket& socket, const std::string& text)
{
    auto [error, written] =
        co_await boost::asio::async_write(socket, boost::asio::buffer(text), boost::asio::as_tuple(boost::asio::use_awaitable));
    co_return error;
}

struct ReadSome {
    boost::system::error_code error;
    std::size_t size = 0;
};

boost::asio::awaitable<ReadSome> read_some(tcp::socket& socket, std::array<std::uint8_t, 256>& buffer)
{
    auto [error, size] = co_await socket.async_read_some(boost::asio::buffer(buffer),
                                                         boost::asio::as_tuple(boost::asio::use_awaitable));
    co_return ReadSome{error, size};
}

boost::asio::awaitable<TestHostProbe> probe_test_host(std::string host)
{
    TestHostProbe probe;
    auto lookup = [host] { return system_lookup(host); };
    const auto answer = co_await run_blocking_with_limit(4s, std::move(lookup));
    std::vector<IpAddress> v6;
    if (answer && *answer) {
        for (const auto& address : **answer) {
            if (address.is_v6()) {
                v6.push_back(address);
            }
        }
    }
    probe.aaaa_count = static_cast<std::uint32_t>(v6.size());
    if (v6.empty()) {
        co_return probe;
    }
    tcp::socket socket(co_await boost::asio::this_coro::executor);
    const auto start = std::chrono::steady_clock::now();
    const auto connected = co_await with_time_limit(4s, connect_to(socket, tcp::endpoint(v6.front(), 80)));
    if (!connected) {
        probe.endpoint = "connect_timeout";
        co_return probe;
    }
    if (*connected) {
        probe.endpoint = "connect_failed";
        co_return probe;
    }
    probe.connect_ms = tenth_ms(std::chrono::steady_clock::now() - start);
    probe.endpoint = "no_http";
    const std::string request =
        "HEAD / HTTP/1.0\r\nHost: " + host + "\r\nUser-Agent: Vessa\r\nConnection: close\r\n\r\n";
    const auto wrote = co_await with_time_limit(3s, write_all(socket, request));
    if (!wrote || *wrote) {
        co_return probe;
    }
    std::array<std::uint8_t, 256> buffer{};
    const auto read = co_await with_time_limit(3s, read_some(socket, buffer));
    if (!read || read->error || read->size == 0) {
        co_return probe;
    }
    if (const auto status = parse_status_line(std::span(buffer.data(), read->size))) {
        probe.endpoint = "ok";
        probe.http_status = status;
    }
    co_return probe;
}

boost::asio::awaitable<std::optional<std::string>> probe_dns64()
{
    auto lookup = [] { return system_lookup("ipv4only.arpa"); };
    const auto answer = co_await run_blocking_with_limit(3s, std::move(lookup));
    if (!answer || !*answer) {
        co_return std::nullopt;
    }
    co_return dns64_prefix_of(**answer);
}

// What the five probes found, filled as each ends.
struct Findings {
    std::optional<NetworkGeoInfo> public_any;
    std::optional<NetworkGeoInfo> public_v6;
    std::optional<std::string> global_v6;
    TestHostProbe host;
    std::optional<std::string> dns64;
};

boost::asio::awaitable<void> find_public_any(std::shared_ptr<Findings> findings)
{
    auto answer = co_await lookup_public_ip(std::nullopt, WithoutProxy::direct);
    if (answer) {
        findings->public_any = std::move(*answer);
    }
}

boost::asio::awaitable<void> find_public_v6(std::shared_ptr<Findings> findings, std::string url)
{
    auto fetch = [url] { return fetch_v6_trace(url); };
    findings->public_v6 = co_await run_blocking(std::move(fetch));
}

boost::asio::awaitable<void> find_global_v6(std::shared_ptr<Findings> findings, IpAddress destination)
{
    findings->global_v6 = global_v6_source(destination);
    co_return;
}

boost::asio::awaitable<void> find_test_host(std::shared_ptr<Findings> findings, std::string host)
{
    findings->host = co_await probe_test_host(std::move(host));
}

boost::asio::awaitable<void> find_dns64(std::shared_ptr<Findings> findings)
{
    findings->dns64 = co_await probe_dns64();
}

} // namespace

json::Json IpReport::to_json() const
{
    json::Json object = json::Json::object();
    json::put_nullable(object, "publicV4", public_v4);
    json::put_nullable(object, "publicV4Country", public_v4_country);
    json::put_nullable(object, "publicV4Isp", public_v4_isp);
    json::put_nullable(object, "publicV6", public_v6);
    json::put_nullable(object, "publicV6Country", public_v6_country);
    json::put_nullable(object, "globalV6", global_v6);
    object["aaaa"] = aaaa;
    object["aaaaCount"] = aaaa_count;
    object["v6Endpoint"] = v6_endpoint;
    json::put_nullable(object, "v6ConnectMs", v6_connect_ms);
    json::put_nullable(object, "v6HttpStatus", v6_http_status);
    json::put_nullable(object, "dns64Prefix", dns64_prefix);
    object["ipv6"] = ipv6;
    return object;
}

std::optional<std::string> dns64_prefix_of(const std::vector<IpAddress>& answers)
{
    for (const auto& address : answers) {
        if (!address.is_v6()) {
            continue;
        }
        auto bytes = address.to_v6().to_bytes();
        if (bytes[12] == 192 && bytes[13] == 0 && bytes[14] == 0 && (bytes[15] == 170 || bytes[15] == 171)) {
            bytes[12] = bytes[13] = bytes[14] = bytes[15] = 0;
            return Ipv6Address(bytes).to_string() + "/96";
        }
    }
    return std::nullopt;
}

bool is_global_v6(const IpAddress& address)
{
    return address.is_v6() && (address.to_v6().to_bytes()[0] & 0xE0) == 0x20;
}

double tenth_ms(std::chrono::steady_clock::duration elapsed)
{
    const double seconds = std::chrono::duration<double>(elapsed).count();
    return std::round(seconds * 10'000.0) / 10.0;
}

IpReport build_ip_report(const std::optional<NetworkGeoInfo>& public_any, const std::optional<NetworkGeoInfo>& public_v6,
                         const std::optional<std::string>& global_v6, const TestHostProbe& host,
                         const std::optional<std::string>& dns64_prefix)
{
    IpReport report;
    const auto non_empty = [](const std::string& text) { return text.empty() ? std::nullopt : std::optional(text); };
    if (public_any) {
        const auto address = parse_ip(public_any->ip);
        if (address && address->is_v4()) {
            report.public_v4 = public_any->ip;
            report.public_v4_country = non_empty(public_any->country);
            report.public_v4_isp = non_empty(public_any->isp);
            if (!report.public_v4_isp) {
                if (const auto owner = asn_lookup(*address)) {
                    report.public_v4_isp = non_empty(owner->name);
                }
            }
        } else if (address && address->is_v6() && !public_v6) {
            report.public_v6 = public_any->ip;
            report.public_v6_country = non_empty(public_any->country);
        }
    }
    if (public_v6) {
        report.public_v6 = public_v6->ip;
        report.public_v6_country = non_empty(public_v6->country);
    }
    report.global_v6 = global_v6;
    report.aaaa_count = host.aaaa_count;
    report.aaaa = host.aaaa_count > 0;
    report.v6_endpoint = host.endpoint;
    report.v6_connect_ms = host.connect_ms;
    report.v6_http_status = host.http_status;
    report.dns64_prefix = dns64_prefix;

    if (report.v6_endpoint == "ok" || report.v6_endpoint == "no_http" || report.public_v6) {
        report.ipv6 = "working";
    } else if (!report.global_v6 && report.aaaa_count > 0) {
        report.ipv6 = "dns_only";
    } else if (!report.global_v6) {
        report.ipv6 = "none";
    } else {
        report.ipv6 = "no_route";
    }
    return report;
}

boost::asio::awaitable<IpReport> ip_test(IpTestTargets targets)
{
    auto findings = std::make_shared<Findings>();
    std::vector<boost::asio::awaitable<void>> probes;
    probes.push_back(find_public_any(findings));
    probes.push_back(find_public_v6(findings, targets.v6_trace_url));
    probes.push_back(find_global_v6(findings, targets.v6_route_probe));
    probes.push_back(find_test_host(findings, targets.test_host));
    probes.push_back(find_dns64(findings));
    co_await run_all(std::move(probes));
    co_return build_ip_report(findings->public_any, findings->public_v6, findings->global_v6, findings->host,
                              findings->dns64);
}

boost::asio::awaitable<IpReport> tool_ip_test()
{
    return ip_test(IpTestTargets{});
}

} // namespace vessa::iptest
