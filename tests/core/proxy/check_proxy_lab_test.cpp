// Proxy checks against lab proxies: HTTP CONNECT and SOCKS5 proxies that relay, demand
// credentials, refuse, answer oddly or say nothing, and local proxy ports on the loopback address.
#include "core/proxy/check_proxy.hpp"
#include "core/runtime/run_all.hpp"
#include "core/runtime/runtime.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/lab_test.hpp"
#include "tests/lab/servers/lab_proxy_server.hpp"
#include "tests/lab/servers/scripted_http_server.hpp"
#include "tests/lab/servers/tcp_listener.hpp"

#include <gtest/gtest.h>

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

namespace vessa::proxy {
namespace {

using namespace std::chrono_literals;
using lab::ProxyBehaviour;
using lab::ProxyProtocol;

using CheckProxyLabTest = lab::LabTest;

struct Checked {
    std::optional<ProxyOutcome> failure; // none: a tunnel was made
    std::string answer;                  // what came back through the tunnel for a GET
};

// The limit of a check a proxy answers: it ends with the answer, so only a lost one would wait
// this long, which a busy machine never does. A silent proxy is checked with a short limit that it
// waits out.
constexpr std::chrono::milliseconds kAnsweredLimit = 10'000ms;
constexpr std::chrono::milliseconds kSilenceLimit = 2'000ms;

// With `through`, a request goes through the tunnel and the first 17 bytes of the answer come back.
Checked check(lab::LabNetwork& lab, ProxyServer server, std::string target, bool through = false,
    std::chrono::milliseconds timeout = kAnsweredLimit)
{
    return lab.run_in("client", [&] {
        Runtime runtime(RuntimeOptions{.io_threads = 2, .blocking_threads = 2});
        return runtime.block_on([](ProxyServer server, std::string target, bool through, std::chrono::milliseconds timeout)
                                    -> boost::asio::awaitable<Checked> {
            auto tunnel = co_await check_proxy(timeout, server, target, 80);
            if (!tunnel) {
                co_return Checked{tunnel.error(), ""};
            }
            if (!through) {
                co_return Checked{std::nullopt, ""};
            }
            // The tunnel carries the caller's own traffic to the target.
            const std::string request = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
            co_await boost::asio::async_write(tunnel->socket, boost::asio::buffer(request), boost::asio::use_awaitable);
            std::string answer(17, '\0');
            co_await boost::asio::async_read(tunnel->socket, boost::asio::buffer(answer), boost::asio::use_awaitable);
            co_return Checked{std::nullopt, answer};
        }(server, target, through, timeout));
    });
}

TEST_F(CheckProxyLabTest, HttpConnect)
{
    lab::LabNetwork lab;
    lab.start_server<lab::ScriptedHttpServer>("docs", "203.0.113.80", 80,
        std::map<std::string, lab::ScriptedReply>{{"/", lab::http_reply(200, {{"Content-Length", "0"}})}});
    const std::string long_head = "HTTP/1.1 200 OK\r\nX-Pad: " + std::string(16390 - 29, 'a') + "\r\n\r\n";
    struct Case {
        const char* what;
        ProxyBehaviour behaviour;
        std::optional<ProxyOutcome> failure;
    };
    const Case cases[] = {
        {"relays", {.relay = true}, std::nullopt},
        {"HTTP/1.0 200", {.pieces = {"HTTP/1.0 200 OK\r\n\r\n"}}, std::nullopt},
        {"blank line split across writes", {.pieces = {"HTTP/1.1 200 Connection established\r\n\r", "\n"}, .gap = 50ms},
            ProxyOutcome::proxy_ok},
        {"credentials", {.pieces = {"HTTP/1.1 407 Proxy Authentication Required\r\n\r\n"}}, ProxyOutcome::proxy_auth_required},
        {"forbidden", {.pieces = {"HTTP/1.1 403 Forbidden\r\n\r\n"}}, ProxyOutcome::proxy_refused},
        {"bad gateway", {.pieces = {"HTTP/1.1 502 Bad Gateway\r\n\r\n"}}, ProxyOutcome::proxy_refused},
        {"HTTP/2", {.pieces = {"HTTP/2 200\r\n\r\n"}}, ProxyOutcome::proxy_refused},
        {"a head past 16,384 bytes that does end", {.pieces = {long_head}}, ProxyOutcome::proxy_refused},
        {"a head that never ends", {.pieces = {std::string(20000, 'h')}}, ProxyOutcome::proxy_refused},
        {"silent", {.silent = true}, ProxyOutcome::proxy_unreachable},
    };
    std::uint16_t port = 3128;
    for (const auto& item : cases) {
        lab.start_server<lab::LabProxyServer>("docs", "203.0.113.81", port++, ProxyProtocol::http_connect, item.behaviour);
    }
    port = 3128;
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        const auto result = check(lab, ProxyServer{"203.0.113.81", port++, ProxyScheme::http}, "203.0.113.80", false,
            item.behaviour.silent ? kSilenceLimit : kAnsweredLimit);
        const auto expected = item.failure == ProxyOutcome::proxy_ok ? std::nullopt : item.failure;
        EXPECT_EQ(result.failure, expected);
    }
    // Through the relaying proxy, the target's own answer comes back.
    const auto relayed = check(lab, ProxyServer{"203.0.113.81", 3128, ProxyScheme::http}, "203.0.113.80", true);
    EXPECT_EQ(relayed.answer, "HTTP/1.1 200 Scri");
    // Nothing listens; a name nobody knows.
    EXPECT_EQ(check(lab, ProxyServer{"203.0.113.81", 9999, ProxyScheme::http}, "x").failure, ProxyOutcome::proxy_unreachable);
    EXPECT_EQ(check(lab, ProxyServer{"no-such-proxy.invalid", 3128, ProxyScheme::http}, "x").failure,
        ProxyOutcome::proxy_unreachable);
}

TEST_F(CheckProxyLabTest, Socks5)
{
    lab::LabNetwork lab;
    lab.start_server<lab::ScriptedHttpServer>("docs", "203.0.113.80", 80,
        std::map<std::string, lab::ScriptedReply>{{"/", lab::http_reply(200, {{"Content-Length", "0"}})}});
    const std::string granted_by_name = std::string("\x05\x00\x00\x03\x0a", 5) + "0123456789" + std::string("\x00\x50", 2) +
                                        "HTTP/1.1 200 Scri";
    struct Case {
        const char* what;
        ProxyBehaviour behaviour;
        std::optional<ProxyOutcome> failure;
    };
    const Case cases[] = {
        {"relays", {.relay = true}, std::nullopt},
        {"no acceptable method", {.pieces = {std::string("\x05\xff", 2)}}, ProxyOutcome::proxy_refused},
        {"credentials", {.pieces = {std::string("\x05\x02", 2)}}, ProxyOutcome::proxy_auth_required},
        {"connection refused", {.pieces = {std::string("\x05\x00", 2), std::string("\x05\x05\x00\x01\0\0\0\0\0\0", 10)}},
            ProxyOutcome::proxy_refused},
        {"bound address as a name", {.pieces = {std::string("\x05\x00", 2), granted_by_name}}, std::nullopt},
        {"unknown address type", {.pieces = {std::string("\x05\x00", 2), std::string("\x05\x00\x00\x09", 4)}},
            ProxyOutcome::proxy_refused},
        {"wrong version", {.pieces = {std::string("\x04\x00", 2)}}, ProxyOutcome::proxy_refused},
        {"silent", {.silent = true}, ProxyOutcome::proxy_unreachable},
    };
    std::uint16_t port = 1080;
    for (const auto& item : cases) {
        lab.start_server<lab::LabProxyServer>("docs", "203.0.113.82", port++, ProxyProtocol::socks5, item.behaviour);
    }
    port = 1080;
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        const auto result = check(lab, ProxyServer{"203.0.113.82", port++, ProxyScheme::socks}, "203.0.113.80", !item.failure,
            item.behaviour.silent ? kSilenceLimit : kAnsweredLimit);
        EXPECT_EQ(result.failure, item.failure);
        if (!item.failure) {
            // After the full reply (12 bound bytes for the name form), the tunnel's own bytes.
            EXPECT_EQ(result.answer, "HTTP/1.1 200 Scri");
        }
    }
    // A target name of 256 bytes is refused before any request is sent.
    auto& strict = lab.start_server<lab::LabProxyServer>("docs", "203.0.113.82", 1099, ProxyProtocol::socks5,
        ProxyBehaviour{.relay = true});
    EXPECT_EQ(check(lab, ProxyServer{"203.0.113.82", 1099, ProxyScheme::socks}, std::string(256, 'a')).failure,
        ProxyOutcome::proxy_refused);
    EXPECT_TRUE(strict.targets().empty());
}

TEST_F(CheckProxyLabTest, LocalProxyPorts)
{
    lab::LabNetwork lab;
    lab.start_server<lab::TcpListener>("client", "127.0.0.1", 7890, false);
    const auto probes = lab.run_in("client", [] {
        Runtime runtime(RuntimeOptions{.io_threads = 2, .blocking_threads = 2});
        std::vector<boost::asio::awaitable<LocalPortProbe>> all;
        for (std::uint16_t port : {10808, 10809, 1080, 2080, 8080, 7890, 9050, 8118}) {
            all.push_back(probe_local_proxy(port));
        }
        return runtime.block_on(run_all(std::move(all)));
    });
    ASSERT_EQ(probes.size(), 8u);
    for (const auto& probe : probes) {
        EXPECT_EQ(probe.open, probe.port == 7890) << probe.port;
    }
}

} // namespace
} // namespace vessa::proxy
