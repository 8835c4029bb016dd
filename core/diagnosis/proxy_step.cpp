// The proxy step of the internet check: test the configured proxy (and fetch its auto-config
// script), or look for a proxy client listening on this machine.
#include <curl/curl.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/asndb/asn_database.hpp"
#include "core/common/clock.hpp"
#include "core/common/curl_easy.hpp"
#include "core/diagnosis/connection_checks.hpp"
#include "core/diagnosis/sampling.hpp"
#include "core/net/tcp_connect.hpp"
#include "core/proxy/check_proxy.hpp"
#include "core/publicip/lookup_public_ip.hpp"
#include "core/runtime/blocking.hpp"
#include "core/runtime/run_all.hpp"
#include "core/runtime/time_limit.hpp"

namespace vessa::diagnosis {

namespace proxy_step_detail {

constexpr std::uint16_t local_proxy_ports[] = {10808, 10809, 1080, 2080, 8080, 7890, 9050, 8118};

boost::asio::awaitable<void> test_proxy(ProxyReport* report, ProxyServer server, std::vector<std::string> targets)
{
    namespace asio = boost::asio;
    const auto start = std::chrono::steady_clock::now();
    ProxyCheck check{.host = server.host, .port = server.port, .kind = server.kind,
        .target = targets.empty() ? std::string() : targets.front()};
    const auto executor = co_await asio::this_coro::executor;
    asio::ip::tcp::resolver resolver(executor);
    auto resolving = resolver.async_resolve(server.host, std::to_string(server.port), asio::as_tuple(asio::use_awaitable));
    const auto resolved = co_await with_time_limit(std::chrono::seconds(3), std::move(resolving));
    if (!resolved || std::get<0>(*resolved) || std::get<1>(*resolved).empty()) {
        report->check = check;
        co_return;
    }
    {
        // Only whether the proxy takes a connection; the attempt's connection closes at once.
        auto connecting = net::connect_tcp(std::get<1>(*resolved).begin()->endpoint(), std::chrono::seconds(3));
        const auto attempt = co_await std::move(connecting);
        if (attempt.state != net::ConnectState::connected) {
            report->check = check;
            co_return;
        }
    }
    check.tcp_ms = elapsed_ms(start);
    const proxy::ProxyServer through{server.host, server.port,
        server.kind == ProxyKind::socks ? proxy::ProxyScheme::socks : proxy::ProxyScheme::http};
    for (const auto& target : targets) {
        check.target = target;
        const auto asked = std::chrono::steady_clock::now();
        auto tunnel = proxy::check_proxy(std::chrono::seconds(6), through, target, 443);
        const auto answer = co_await std::move(tunnel);
        if (answer) {
            check.outcome = ProxyCheckOutcome::proxy_ok;
            check.round_trip_ms = elapsed_ms(asked);
            break;
        }
        check.outcome = static_cast<ProxyCheckOutcome>(answer.error());
        if (answer.error() != proxy::ProxyOutcome::proxy_refused) {
            break;
        }
    }
    report->check = check;
    if (check.outcome == ProxyCheckOutcome::proxy_ok) {
        const ProxyEndpoint endpoint{server.host, server.port, server.kind == ProxyKind::socks};
        auto lookup = lookup_public_ip(endpoint);
        const auto exit = co_await std::move(lookup);
        if (exit) {
            std::string isp = exit->isp;
            if (isp.empty()) {
                if (const auto network = asn_for_address(parse_ip(exit->ip))) {
                    isp = network->name;
                }
            }
            report->exit = ProxyExit{exit->ip, exit->country, isp};
        }
    }
}

PacCheck fetch_pac(const std::string& url)
{
    PacCheck pac;
    CURLU* parsed = curl_url();
    if (parsed != nullptr) {
        char* host = nullptr;
        if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK
            && curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK && host != nullptr) {
            pac.host = host;
        }
        curl_free(host);
        curl_url_cleanup(parsed);
    }
    CurlEasy easy(curl_easy_init());
    if (!easy) {
        return pac;
    }
    // 256 KiB is plenty for any auto-config script; the test below only needs its function name.
    CappedBody body(262'143);
    const auto start = std::chrono::steady_clock::now();
    curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_TIMEOUT_MS, 4000L);
    curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_PROXY, "");
    curl_easy_setopt(easy.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, collect_capped);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &body);
    set_program_trust_anchors(easy.get());
    const CURLcode code = curl_easy_perform(easy.get());
    long status = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
    const bool read = code == CURLE_OK || (code == CURLE_WRITE_ERROR && body.too_large);
    if (read && status >= 200 && status <= 299 && body.bytes.contains("FindProxyForURL")) {
        pac.fetched = true;
        pac.ms = elapsed_ms(start);
    }
    return pac;
}

boost::asio::awaitable<void> pac_branch(ProxyReport* report, std::string url)
{
    auto job = [url] { return fetch_pac(url); };
    report->pac = co_await run_blocking(std::move(job));
}

boost::asio::awaitable<void> local_probe(bool* open, std::uint16_t port)
{
    auto probe = proxy::probe_local_proxy(port);
    *open = (co_await std::move(probe)).open;
}

} // namespace proxy_step_detail

boost::asio::awaitable<void> proxy_step(Measurement& m, ConnectionRun& run)
{
    using namespace proxy_step_detail;
    const auto& config = m.platform.proxy_config;
    if (config && (!config->servers.empty() || config->pac_url)) {
        ProxyReport report{.config = config};
        std::vector<boost::asio::awaitable<void>> branches;
        if (const auto server = preferred_proxy(config->servers)) {
            branches.push_back(test_proxy(&report, *server, run.endpoints.proxy_targets));
        }
        if (config->pac_url) {
            branches.push_back(pac_branch(&report, *config->pac_url));
        }
        co_await run_all(std::move(branches));
        m.proxy = std::move(report);
        co_return;
    }
    bool open[std::size(local_proxy_ports)] = {};
    std::vector<boost::asio::awaitable<void>> probes;
    for (std::size_t i = 0; i < std::size(local_proxy_ports); ++i) {
        probes.push_back(local_probe(&open[i], local_proxy_ports[i]));
    }
    co_await run_all(std::move(probes));
    ProxyReport report;
    for (std::size_t i = 0; i < std::size(local_proxy_ports); ++i) {
        if (open[i]) {
            report.local_ports.push_back(local_proxy_ports[i]);
        }
    }
    if (!report.local_ports.empty()) {
        m.proxy = std::move(report);
    }
}

} // namespace vessa::diagnosis
