// DNS over HTTPS of the site check against lab endpoints on 1.1.1.1 and 8.8.8.8 that move their
// answers: redirects within HTTPS are followed (at most ten in a row), a redirect to plain HTTP is
// not, and the next endpoint is asked instead.
#include "core/censorship/site_resolution.hpp"
#include "core/runtime/runtime.hpp"
#include "tests/lab/censored_sites.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/lab_test.hpp"
#include "tests/lab/servers/fake_dns_server.hpp"
#include "tests/lab/servers/scripted_http_server.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace vessa::censorship {
namespace {

using lab::ScriptedReply;

// The query's "name" and the request's path of a request head.
std::string doh_query_name(const std::string& head)
{
    const auto start = head.find("name=");
    const auto end = head.find_first_of("& ", start);
    return start == std::string::npos ? "" : head.substr(start + 5, end - start - 5);
}

std::string doh_request_target(const std::string& head)
{
    const auto first = head.find(' ');
    return head.substr(first + 1, head.find(' ', first + 1) - first - 1);
}

// The lab's server closes each connection after its answer, and says so: a client that kept the
// connection for the next redirect would find it gone.
ScriptedReply doh_redirect_to(const std::string& location)
{
    return lab::http_reply(302, {{"Location", location}, {"Content-Length", "0"}, {"Connection", "close"}});
}

ScriptedReply doh_one_address(const std::string& name, const std::string& address)
{
    return lab::http_reply(200, {{"Content-Type", "application/dns-json"}, {"Connection", "close"}},
        R"({"Status":0,"Answer":[{"name":")" + name + R"(.","type":1,"TTL":60,"data":")" + address + R"("}]})");
}

// Cloudflare's endpoints: "moved.example" answered after one redirect to another path, "plain.example"
// sent to plain HTTP, "loop.example" sent round in circles; other names answered from the table.
ScriptedReply moving_cloudflare_answer(const std::string& head)
{
    const std::string name = doh_query_name(head);
    const std::string target = doh_request_target(head);
    if (name == "moved.example") {
        return target.starts_with("/moved/") ? doh_one_address(name, "192.0.2.80")
                                              : doh_redirect_to("https://1.1.1.1/moved/dns-query?name=moved.example&type=A");
    }
    if (name == "plain.example") {
        return doh_redirect_to("http://1.1.1.1/dns-query?name=plain.example&type=A");
    }
    if (name == "loop.example") {
        return doh_redirect_to("https://1.1.1.1/again/dns-query?name=loop.example&type=A");
    }
    return lab::censored_doh_answer(head);
}

ScriptedReply moving_google_answer(const std::string& head)
{
    if (doh_query_name(head) == "loop.example") {
        return doh_redirect_to("https://8.8.8.8/again/resolve?name=loop.example&type=A");
    }
    return lab::censored_doh_answer(head);
}

using SiteResolutionLabTest = lab::LabTest;

TEST_F(SiteResolutionLabTest, DnsOverHttpsFollowsRedirectsThatStayOnHttps)
{
    lab::LabNetwork network(lab::censored_topology());
    network.start_server<lab::FakeDnsServer>("router", "192.168.1.1", lab::censored_zone());
    auto& trust = network.trust();
    auto& cloudflare = network.start_server<lab::ScriptedHttpServer>("cloudflare", "1.1.1.1", 443,
        lab::ScriptedHttpServer::Responder(moving_cloudflare_answer), lab::TlsServerOptions{trust.issue({"cloudflare-dns.com", "1.1.1.1"})});
    auto& google = network.start_server<lab::ScriptedHttpServer>("google", "8.8.8.8", 443,
        lab::ScriptedHttpServer::Responder(moving_google_answer), lab::TlsServerOptions{trust.issue({"dns.google", "8.8.8.8"})});
    // Plain HTTP on the same address would answer: only a client that left HTTPS gets this address.
    auto& plain = network.start_server<lab::ScriptedHttpServer>("cloudflare", "1.1.1.1", 80,
        lab::ScriptedHttpServer::Responder([](const std::string& head) { return doh_one_address(doh_query_name(head), "192.0.2.66"); }));

    const auto steps = network.run_in_with_mounts("client", [] {
        Runtime runtime(RuntimeOptions{.io_threads = 1, .blocking_threads = 2});
        // The process's first TLS client reads the trust anchors; on a busy machine that alone can
        // take a good part of the first request's six seconds.
        runtime.block_on(doh_lookup("healthy.example"));
        std::map<std::string, DohStep> by_name;
        for (const char* name : {"moved.example", "plain.example", "loop.example"}) {
            by_name[name] = runtime.block_on(doh_lookup(name));
        }
        return by_name;
    });

    const DohStep& moved = steps.at("moved.example");
    EXPECT_TRUE(moved.ok) << moved.error.value_or("");
    // Both of Cloudflare's endpoints redirect the same way; the second answers when the first ran
    // out of time on a busy machine. Google's know no such name.
    EXPECT_TRUE(moved.via == "cloudflare-dns.com" || moved.via == "1.1.1.1") << moved.via.value_or("none");
    EXPECT_EQ(moved.addresses, (std::vector<std::string>{"192.0.2.80"}));

    // Both Cloudflare endpoints point to plain HTTP; Google's answers (the name does not exist).
    const DohStep& to_http = steps.at("plain.example");
    EXPECT_TRUE(to_http.ok) << to_http.error.value_or("");
    EXPECT_TRUE(to_http.via == "dns.google" || to_http.via == "8.8.8.8") << to_http.via.value_or("none");
    EXPECT_TRUE(to_http.addresses.empty());
    EXPECT_EQ(plain.connections(), 0U);

    // Every endpoint redirects for ever: each is asked once and followed ten times at most (fewer
    // when its six seconds run out first on a busy machine).
    const DohStep& loop = steps.at("loop.example");
    EXPECT_FALSE(loop.ok);
    ASSERT_TRUE(loop.error);
    EXPECT_EQ(std::ranges::count(*loop.error, '|'), 3) << *loop.error;
    EXPECT_TRUE(loop.error->starts_with("cloudflare-dns.com: ")) << *loop.error;
    const auto asked = [](const lab::ScriptedHttpServer& server) {
        return std::ranges::count_if(server.requests(), [](const std::string& head) { return doh_query_name(head) == "loop.example"; });
    };
    EXPECT_LE(asked(cloudflare), 22);
    EXPECT_GE(asked(cloudflare), 2);
    EXPECT_LE(asked(google), 22);
    EXPECT_GE(asked(google), 2);
}

} // namespace
} // namespace vessa::censorship
