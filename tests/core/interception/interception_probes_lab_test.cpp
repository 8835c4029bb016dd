// The interception probes in the lab: a site with its real issuer, a middlebox that re-signs with
// a CA the program does not trust, one that answers for the wrong name, the same through HTTP and
// SOCKS proxies; vendor check pages answered as expected, with proxy headers, redirected to a
// portal, and with an injected frame.
#include "core/interception/interception_probes.hpp"
#include "core/runtime/runtime.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/lab_test.hpp"
#include "tests/lab/servers/fake_dns_server.hpp"
#include "tests/lab/servers/lab_proxy_server.hpp"
#include "tests/lab/servers/scripted_http_server.hpp"
#include "tests/lab/servers/tcp_listener.hpp"

#include <gtest/gtest.h>

namespace vessa::interception {
namespace {

using namespace std::chrono_literals;
using lab::http_reply;

class InterceptionLabTest : public lab::LabTest {
protected:
    void SetUp() override
    {
        LabTest::SetUp();
        lab.emplace();
        lab->start_server<lab::FakeDnsServer>("router", "192.168.1.1",
            std::vector<std::string>{"real.example. 300 IN A 203.0.113.90", "resigned.example. 300 IN A 203.0.113.91",
                "misnamed.example. 300 IN A 203.0.113.92", "silent.example. 300 IN A 203.0.113.93"});
        const std::map<std::string, lab::ScriptedReply> none;
        lab->start_server<lab::ScriptedHttpServer>("docs", "203.0.113.90", 443, none,
            lab::TlsServerOptions{lab->trust().issue({"real.example"})});
        lab->start_server<lab::ScriptedHttpServer>("docs", "203.0.113.91", 443, none,
            lab::TlsServerOptions{middlebox.issue({"resigned.example"})});
        lab->start_server<lab::ScriptedHttpServer>("docs", "203.0.113.92", 443, none,
            lab::TlsServerOptions{lab->trust().issue({"elsewhere.example"})});
        lab->start_server<lab::TcpListener>("docs", "203.0.113.93", 443, false);
        lab->start_server<lab::LabProxyServer>("docs", "203.0.113.94", 3128, lab::ProxyProtocol::http_connect,
            lab::ProxyBehaviour{.relay = true, .names = {{"real.example", "203.0.113.90"}}});
        lab->start_server<lab::LabProxyServer>("docs", "203.0.113.94", 3129, lab::ProxyProtocol::http_connect,
            lab::ProxyBehaviour{.pieces = {"HTTP/1.1 403 Forbidden\r\n\r\n"}});
        lab->start_server<lab::LabProxyServer>("docs", "203.0.113.94", 1080, lab::ProxyProtocol::socks5,
            lab::ProxyBehaviour{.relay = true});
    }

    TlsProbeResult probe(std::string host, std::optional<proxy::ProxyServer> proxy_server = std::nullopt)
    {
        return lab->run_in_with_mounts("client", [&] {
            Runtime runtime(RuntimeOptions{.io_threads = 2, .blocking_threads = 2});
            return runtime.block_on(probe_tls_interception(proxy_server, TlsProbeTarget{host, {"vessa lab"}}));
        });
    }

    IntegrityResult integrity(IntegrityTarget target, std::optional<proxy::ProxyServer> proxy_server = std::nullopt)
    {
        return lab->run_in_with_mounts("client", [&] {
            Runtime runtime(RuntimeOptions{.io_threads = 2, .blocking_threads = 2});
            return runtime.block_on(check_http_integrity(proxy_server, target));
        });
    }

    lab::TrustStore middlebox;
    std::optional<lab::LabNetwork> lab;
};

TEST_F(InterceptionLabTest, TlsProbe)
{
    const proxy::ProxyServer connect_proxy{"203.0.113.94", 3128, proxy::ProxyScheme::http};
    const proxy::ProxyServer refusing_proxy{"203.0.113.94", 3129, proxy::ProxyScheme::http};
    struct Case {
        const char* what;
        std::string host;
        std::optional<proxy::ProxyServer> via;
        TlsProbeKind kind;
        bool error;
        bool unexpected;
    };
    const Case cases[] = {
        {"the real issuer", "real.example", std::nullopt, TlsProbeKind::ok, false, false},
        {"the real issuer through a proxy", "real.example", connect_proxy, TlsProbeKind::ok, false, false},
        {"wrong name", "misnamed.example", std::nullopt, TlsProbeKind::wrong_name, true, false},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        const auto result = probe(item.host, item.via);
        EXPECT_EQ(result.kind, item.kind) << result.error.value_or("");
        EXPECT_EQ(result.error.has_value(), item.error);
        EXPECT_EQ(result.issuer_cn, "Vessa lab CA");
        EXPECT_EQ(result.issuer_org, "Vessa lab");
        EXPECT_EQ(result.unexpected_issuer, item.unexpected);
    }

    // A middlebox re-signing with its own CA: untrusted, its names captured all the same.
    auto resigned = lab->run_in_with_mounts("client", [&] {
        Runtime runtime(RuntimeOptions{.io_threads = 2, .blocking_threads = 2});
        return runtime.block_on(probe_tls_interception(std::nullopt, TlsProbeTarget{"resigned.example", {"real authority"}}));
    });
    EXPECT_EQ(resigned.kind, TlsProbeKind::unknown_issuer);
    ASSERT_TRUE(resigned.error);
    EXPECT_NE(resigned.error->find("certificate verify failed"), std::string::npos) << *resigned.error;
    EXPECT_EQ(resigned.issuer_cn, "Vessa lab CA");
    EXPECT_TRUE(resigned.unexpected_issuer);

    const auto refused = probe("real.example", refusing_proxy);
    EXPECT_EQ(refused.kind, TlsProbeKind::failed);
    EXPECT_EQ(refused.error, "connect");
    EXPECT_EQ(probe("unknown.example").error, "dns");
    EXPECT_EQ(probe("bad name").error, "other");
    const auto silent = probe("silent.example");
    EXPECT_EQ(silent.error, "timeout");
    EXPECT_GE(silent.ms, 6000u);
    EXPECT_EQ(to_json(silent)["kind"], "failed");
}

TEST_F(InterceptionLabTest, HttpIntegrity)
{
    std::map<std::string, lab::ScriptedReply> pages;
    pages["/generate_204"] = lab::ScriptedReply{.pieces = {"HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n"}};
    pages["/success"] = http_reply(200, {{"Content-Length", "7"}}, "Success");
    pages["/proxied"] = http_reply(200, {{"Content-Length", "7"}, {"X-Cache-Lookup", "MISS from proxy"}, {"Via", "1.1 p"}}, "Success");
    pages["/portal"] = http_reply(302, {{"Location", "http://portal.example/login"}, {"Content-Length", "0"}});
    pages["/portal-relative"] = http_reply(302, {{"Location", "/login"}, {"Content-Length", "0"}});
    pages["/framed"] = http_reply(200, {{"Content-Length", "24"}}, "Success<IFRAME src=ad> x");
    pages["/page"] = http_reply(200, {{"Content-Length", "4"}}, "page");
    pages["/big"] = http_reply(200, {{"Content-Length", "20000"}}, std::string(20000, 'z'));
    lab->start_server<lab::ScriptedHttpServer>("docs", "203.0.113.95", 80, pages);
    const std::string site = "http://203.0.113.95";
    auto target = [&](std::string path, std::uint16_t status, BodyMatch match, std::string body, bool via_allowed = false) {
        return IntegrityTarget{match, std::move(body), "Vendor", site + path, status, via_allowed};
    };
    struct Case {
        IntegrityTarget target;
        std::optional<proxy::ProxyServer> via;
        IntegrityVerdict verdict;
        std::vector<std::string> markers;
        std::optional<std::string> location;
    };
    const proxy::ProxyServer socks{"203.0.113.94", 1080, proxy::ProxyScheme::socks};
    const Case cases[] = {
        {target("/generate_204", 204, BodyMatch::exact, ""), std::nullopt, IntegrityVerdict::ok, {}, std::nullopt},
        {target("/page", 204, BodyMatch::exact, ""), std::nullopt, IntegrityVerdict::status_differs, {}, std::nullopt},
        {target("/portal", 204, BodyMatch::exact, ""), std::nullopt, IntegrityVerdict::redirected, {}, "portal.example"},
        {target("/portal-relative", 204, BodyMatch::exact, ""), std::nullopt, IntegrityVerdict::redirected, {}, std::nullopt},
        {target("/success", 200, BodyMatch::contains, "Success"), std::nullopt, IntegrityVerdict::ok, {}, std::nullopt},
        {target("/page", 200, BodyMatch::contains, "Success"), std::nullopt, IntegrityVerdict::body_differs, {}, std::nullopt},
        {target("/proxied", 200, BodyMatch::exact, "Success"), std::nullopt, IntegrityVerdict::injected,
            {"header:x-cache-lookup", "header:via"}, std::nullopt},
        {target("/proxied", 200, BodyMatch::exact, "Success", true), std::nullopt, IntegrityVerdict::injected,
            {"header:x-cache-lookup"}, std::nullopt},
        {target("/proxied", 200, BodyMatch::exact, "Success"), socks, IntegrityVerdict::ok, {}, std::nullopt},
        {target("/framed", 200, BodyMatch::contains, "Success"), std::nullopt, IntegrityVerdict::injected, {"body:script"},
            std::nullopt},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.target.url);
        const auto result = integrity(item.target, item.via);
        EXPECT_EQ(result.error, std::nullopt);
        EXPECT_EQ(result.verdict, item.verdict);
        EXPECT_EQ(result.markers, item.markers);
        EXPECT_EQ(result.location, item.location);
        EXPECT_EQ(result.label, "Vendor");
        EXPECT_TRUE(result.status_line.starts_with("HTTP/1.1 ")) << result.status_line;
    }
    const auto big = integrity(target("/big", 200, BodyMatch::contains, "z"));
    EXPECT_TRUE(big.truncated);
    EXPECT_GT(big.body_bytes, 16383u);
    EXPECT_LE(big.body_bytes, 16383u + 16384u);
    EXPECT_EQ(big.body_excerpt.size(), 2048u);
    EXPECT_EQ(big.verdict, IntegrityVerdict::ok);

    const auto closed = integrity(IntegrityTarget{BodyMatch::exact, "", "Vendor", "http://203.0.113.96:81/", 204, false});
    EXPECT_EQ(closed.error, "connect");
    EXPECT_EQ(closed.verdict, IntegrityVerdict::failed);
    EXPECT_EQ(to_json(closed)["verdict"], "failed");
}

} // namespace
} // namespace vessa::interception
