// HTTP timing against scripted lab web servers (redirects, chunked, close-delimited and capped
// bodies, an interim 103 head, garbage, silence, TLS with a good and an expired certificate) and
// against openssl s_server's built-in web page.
#include "core/httptiming/http_timing.hpp"
#include "core/runtime/runtime.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/lab_test.hpp"
#include "tests/lab/servers/fake_dns_server.hpp"
#include "tests/lab/servers/scripted_http_server.hpp"

#include <gtest/gtest.h>

namespace vessa::httptiming {
namespace {

using namespace std::chrono_literals;
using lab::http_reply;
using lab::ScriptedReply;

constexpr const char* kPlain = "203.0.113.60";

std::map<std::string, ScriptedReply> plain_site()
{
    std::map<std::string, ScriptedReply> replies;
    replies["/"] = http_reply(200, {{"Content-Length", "5"}, {"Content-Type", "text/plain"}, {"Server", "scripted"}}, "hello");
    replies["/chunked"] = ScriptedReply{.pieces = {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n",
                                            "6\r\n world\r\n", "0\r\n\r\n"},
        .gap = 50ms, .close_after = false};
    replies["/close"] = http_reply(200, {}, std::string(1000, 'x'));
    replies["/big"] = ScriptedReply{.pieces = {"HTTP/1.1 200 OK\r\nContent-Length: 5000000\r\n\r\n", std::string(2300000, 'b')},
        .close_after = false};
    replies["/early"] = ScriptedReply{.pieces = {"HTTP/1.1 103 Early Hints\r\nLink: </s.css>; rel=preload\r\n\r\n",
                                          "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nVia: 1.1 a\r\nVia: 1.1 b\r\n\r\nok"},
        .gap = 20ms};
    replies["/relative"] = http_reply(301, {{"Location", "  next?x=1  "}, {"Content-Length", "0"}});
    replies["/next"] = http_reply(200, {{"Content-Length", "0"}});
    for (int index = 0; index < 12; ++index) {
        replies["/loop/" + std::to_string(index)] =
            http_reply(302, {{"Location", "/loop/" + std::to_string(index + 1)}, {"Content-Length", "0"}});
    }
    replies["/to-ftp"] = http_reply(301, {{"Location", "ftp://files.example/"}, {"Content-Length", "0"}});
    replies["/no-location"] = http_reply(301, {{"Content-Length", "0"}});
    replies["/garbage"] = ScriptedReply{.pieces = {std::string(70000, 'g')}, .close_after = false};
    replies["/garbage-close"] = ScriptedReply{.pieces = {"not http at all"}};
    replies["/nothing"] = ScriptedReply{.pieces = {}};
    replies["/no-content"] = ScriptedReply{.pieces = {"HTTP/1.1 204 No Content\r\n\r\n"}, .close_after = false};
    replies["/silent"] = ScriptedReply{.silent = true};
    return replies;
}

class HttpTimingLabTest : public lab::LabTest {
protected:
    void SetUp() override
    {
        LabTest::SetUp();
        lab.emplace();
        lab->start_server<lab::FakeDnsServer>("router", "192.168.1.1",
            std::vector<std::string>{"site.example. 300 IN A 203.0.113.61", "plain.example. 300 IN A 203.0.113.60"});
        plain = &lab->start_server<lab::ScriptedHttpServer>("docs", kPlain, 80, plain_site());
    }

    TimingReport fetch(const std::string& url)
    {
        return lab->run_in_with_mounts("client", [&] {
            Runtime runtime(RuntimeOptions{.io_threads = 2, .blocking_threads = 2});
            return runtime.block_on(tool_http_timing(url));
        });
    }

    std::optional<lab::LabNetwork> lab;
    lab::ScriptedHttpServer* plain = nullptr;
};

TEST_F(HttpTimingLabTest, BodiesAndHeads)
{
    struct Case {
        std::string path;
        std::optional<std::uint16_t> status;
        std::optional<std::string> error;
        std::optional<std::uint64_t> size;
        bool truncated;
    };
    const Case cases[] = {
        {"/", 200, std::nullopt, 5, false},
        {"/chunked", 200, std::nullopt, 11, false},
        {"/close", 200, std::nullopt, 1000, false},
        {"/big", 200, std::nullopt, 5000000, true},
        {"/early", 200, std::nullopt, 2, false},   // the 103 head is skipped
        {"/no-content", 204, std::nullopt, 0, false},
        {"/garbage", std::nullopt, "bad_response", std::nullopt, false},
        {"/garbage-close", std::nullopt, "bad_response", std::nullopt, false},
        {"/nothing", std::nullopt, "timeout", std::nullopt, false},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.path);
        const auto report = fetch(std::string("http://") + kPlain + item.path);
        ASSERT_EQ(report.hops.size(), 1u);
        const auto& hop = report.hops.front();
        EXPECT_EQ(report.url, std::string("http://") + kPlain + item.path);
        EXPECT_EQ(hop.status, item.status);
        EXPECT_EQ(hop.error, item.error);
        EXPECT_EQ(report.error, item.error);
        EXPECT_EQ(hop.size_bytes, item.size);
        EXPECT_EQ(hop.truncated, item.truncated);
        EXPECT_EQ(hop.address, kPlain);
        EXPECT_EQ(hop.dns_ms, std::nullopt);
        EXPECT_TRUE(hop.connect_ms);
        EXPECT_EQ(hop.tls_ms, std::nullopt);
        EXPECT_EQ(hop.tls_version, std::nullopt);
        EXPECT_EQ(hop.alpn, std::nullopt);
        EXPECT_EQ(report.total_ms, hop.total_ms);
        // Reading ends at the end of the body, not at the 20 s deadline (the server holds on): a
        // read that waited for the deadline would take at least that long.
        EXPECT_LT(hop.total_ms, 20000.0);
        if (item.status) {
            ASSERT_TRUE(hop.ttfb_ms);
            EXPECT_GE(*hop.ttfb_ms, 0.0);
            EXPECT_TRUE(hop.download_ms);
            EXPECT_EQ(hop.http_version, "HTTP/1.1");
        }
    }
    const auto first = fetch(std::string("http://") + kPlain + "/");
    EXPECT_EQ(first.hops[0].server, "scripted");
    EXPECT_EQ(first.hops[0].headers, (std::vector<Header>{{"content-type", "text/plain"}}));
    const auto early = fetch(std::string("http://") + kPlain + "/early");
    EXPECT_EQ(early.hops[0].headers, (std::vector<Header>{{"via", "1.1 a"}, {"via", "1.1 b"}}));
    // The chunked body came in three pieces 50 ms apart: reading it spans them. On a busy machine the first byte
    // can be seen late, which moves time from the download to the first byte, never out of their sum.
    const auto chunked = fetch(std::string("http://") + kPlain + "/chunked");
    ASSERT_TRUE(chunked.hops[0].ttfb_ms && chunked.hops[0].download_ms);
    EXPECT_GE(*chunked.hops[0].ttfb_ms + *chunked.hops[0].download_ms, 90.0);
    // The request as sent.
    const auto requests = plain->requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().substr(0, requests.back().find("\r\nUser-Agent")),
        std::string("GET /chunked HTTP/1.1\r\nHost: ") + kPlain);
}

TEST_F(HttpTimingLabTest, Redirects)
{
    const auto relative = fetch("http://plain.example/relative");
    ASSERT_EQ(relative.hops.size(), 2u);
    EXPECT_EQ(relative.hops[0].location, "next?x=1");
    EXPECT_EQ(relative.hops[1].url, "http://plain.example/next?x=1");
    EXPECT_EQ(relative.hops[1].status, 200);
    EXPECT_TRUE(relative.hops[0].dns_ms);
    EXPECT_EQ(relative.error, std::nullopt);
    EXPECT_NEAR(relative.total_ms, relative.hops[0].total_ms + relative.hops[1].total_ms, 0.11);

    const auto loop = fetch(std::string("http://") + kPlain + "/loop/0");
    EXPECT_EQ(loop.hops.size(), 11u);
    EXPECT_EQ(loop.error, "too_many_redirects");
    EXPECT_EQ(loop.hops.back().url, std::string("http://") + kPlain + "/loop/10");

    for (const char* path : {"/to-ftp", "/no-location"}) {
        const auto ended = fetch(std::string("http://") + kPlain + path);
        EXPECT_EQ(ended.hops.size(), 1u) << path;
        EXPECT_EQ(ended.error, std::nullopt) << path;
        EXPECT_EQ(ended.hops[0].status, 301) << path;
    }

    const auto refused = fetch("ftp://plain.example/");
    EXPECT_EQ(refused.error, "bad_url");
    EXPECT_TRUE(refused.hops.empty());
    EXPECT_EQ(refused.url, "");
    EXPECT_EQ(fetch("   ").error, "bad_url");
}

TEST_F(HttpTimingLabTest, Tls)
{
    std::map<std::string, ScriptedReply> secure;
    secure["/"] = http_reply(200, {{"Content-Length", "2"}}, "ok");
    secure["/down"] = http_reply(302, {{"Location", std::string("http://") + kPlain + "/"}, {"Content-Length", "0"}});
    lab->start_server<lab::ScriptedHttpServer>("docs", "203.0.113.61", 443, secure,
        lab::TlsServerOptions{lab->trust().issue({"site.example"})});
    lab->start_server<lab::ScriptedHttpServer>("docs", "203.0.113.62", 443, secure,
        lab::TlsServerOptions{lab->trust().issue({"203.0.113.62"}, {.valid_from = -48h, .valid_until = -24h})});

    // Without a scheme the URL is fetched over https.
    const auto good = fetch("site.example");
    EXPECT_EQ(good.url, "https://site.example/");
    ASSERT_EQ(good.hops.size(), 1u);
    EXPECT_EQ(good.hops[0].error, std::nullopt) << good.hops[0].error_detail.value_or("");
    EXPECT_EQ(good.hops[0].status, 200);
    EXPECT_TRUE(good.hops[0].dns_ms);
    EXPECT_TRUE(good.hops[0].tls_ms);
    EXPECT_EQ(good.hops[0].tls_version, "TLS 1.3");
    EXPECT_EQ(good.hops[0].alpn, "http/1.1");

    // A secure page that redirects to plain HTTP is followed there, and that hop has no TLS.
    const auto down = fetch("https://site.example/down");
    ASSERT_EQ(down.hops.size(), 2u);
    EXPECT_EQ(down.hops[0].status, 302);
    EXPECT_EQ(down.hops[0].alpn, "http/1.1");
    EXPECT_EQ(down.hops[1].url, std::string("http://") + kPlain + "/");
    EXPECT_EQ(down.hops[1].status, 200);
    EXPECT_EQ(down.hops[1].tls_ms, std::nullopt);
    EXPECT_EQ(down.hops[1].tls_version, std::nullopt);
    EXPECT_EQ(down.hops[1].alpn, std::nullopt);
    EXPECT_EQ(down.error, std::nullopt);

    const auto expired = fetch("https://203.0.113.62/");
    ASSERT_EQ(expired.hops.size(), 1u);
    EXPECT_EQ(expired.error, "tls_failed");
    EXPECT_EQ(expired.hops[0].error_detail, "expired");
    EXPECT_TRUE(expired.hops[0].tls_ms);

    const auto wrong_name = fetch("https://203.0.113.61/");
    EXPECT_EQ(wrong_name.error, "tls_failed");
    EXPECT_EQ(wrong_name.hops[0].error_detail, "wrong_name");

    const auto unknown = fetch("https://missing.example/");
    EXPECT_EQ(unknown.error, "resolve_failed");
    EXPECT_TRUE(unknown.hops[0].dns_ms);
    EXPECT_EQ(unknown.hops[0].address, std::nullopt);

    const auto closed = fetch("http://203.0.113.63:8080/");
    EXPECT_EQ(closed.error, "connect_failed");
    EXPECT_TRUE(closed.hops[0].error_detail);
}

TEST_F(HttpTimingLabTest, SilentServerTimesOut)
{
    const auto report = fetch(std::string("http://") + kPlain + "/silent");
    ASSERT_EQ(report.hops.size(), 1u);
    EXPECT_EQ(report.error, "timeout");
    EXPECT_EQ(report.hops[0].ttfb_ms, std::nullopt);
    EXPECT_GE(report.hops[0].total_ms, 20000.0);
}

TEST_F(HttpTimingLabTest, Ipv6HostHeader)
{
    auto& server = lab->start_server<lab::ScriptedHttpServer>("docs", "2001:db8:d0c::1", 8080,
        std::map<std::string, ScriptedReply>{{"/", http_reply(200, {{"Content-Length", "0"}})}});
    const auto report = fetch("http://[2001:db8:d0c::1]:8080/");
    EXPECT_EQ(report.hops.at(0).status, 200);
    EXPECT_EQ(report.hops[0].address, "2001:db8:d0c::1");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_NE(server.requests()[0].find("\r\nHost: [2001:db8:d0c::1]:8080\r\n"), std::string::npos);
}

} // namespace
} // namespace vessa::httptiming
