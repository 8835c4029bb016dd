// The interception probe in the lab: resolvers on the public addresses that are genuine or
// impostors, a catch-all device on the unrouted address, Google's address list over DNS over
// HTTPS (and its absence).
#include "core/dnsintercept/check_dns_interception.hpp"
#include "core/runtime/runtime.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/lab_test.hpp"
#include "tests/lab/servers/encrypted_dns_server.hpp"
#include "tests/lab/servers/fake_dns_server.hpp"

#include <gtest/gtest.h>

namespace vessa::dnsintercept {
namespace {

using namespace std::chrono_literals;
using resolvers::DnsServer;
using resolvers::DnsServerKind;

const char* kRangesBody =
    R"({"Status":0,"Answer":[{"name":"locations.publicdns.goog.","type":16,"TTL":60,"data":"\"198.19.1.0/24 lab\""}]})";

class DnsInterceptionLabTest : public lab::LabTest {
protected:
    void SetUp() override
    {
        LabTest::SetUp();
        auto topology = lab::home_topology();
        topology.node("client").hosts = "127.0.0.1 localhost\n1.1.1.1 cloudflare-dns.com\n";
        lab.emplace(topology);
        cloudflare = &lab->start_server<lab::FakeDnsServer>("cloudflare", "1.1.1.1",
            std::vector<std::string>{R"(id.server. 0 CH TXT "fra01")"});
        https = &lab->start_server<lab::EncryptedDnsServer>("cloudflare",
            lab->trust().issue({"cloudflare-dns.com", "1.1.1.1"}), "1.1.1.1", *cloudflare);
        https->set_json_body(kRangesBody);
        google = &lab->start_server<lab::FakeDnsServer>("google", "8.8.8.8",
            std::vector<std::string>{R"(o-o.myaddr.l.google.com. 60 IN TXT "198.19.1.2")"});
        quad9 = &lab->start_server<lab::FakeDnsServer>("quad9", "9.9.9.9",
            std::vector<std::string>{R"(id.server. 0 CH TXT "dns.filter.example")"});
        router = &lab->start_server<lab::FakeDnsServer>("router", "192.168.1.1",
            std::vector<std::string>{R"(o-o.myaddr.l.google.com. 60 IN TXT " 203.0.113.9 ")"});
    }

    InterceptionReport probe(std::vector<DnsServer> servers)
    {
        return lab->run_in_with_mounts("client", [&] {
            Runtime runtime(RuntimeOptions{.io_threads = 2, .blocking_threads = 2});
            // The address list's requests look their names up through the lab's resolver first: on a
            // crowded machine that took past the program's 6 s, and a case counts the requests.
            ProbeTargets targets;
            targets.request_limit_ms = 120'000;
            return runtime.block_on(check_dns_interception(servers, targets));
        });
    }

    static std::vector<DnsServer> resolver_list()
    {
        return {
            {"This device's DNS", *parse_ip("192.168.1.1"), DnsServerKind::system},
            {"Cloudflare", *parse_ip("1.1.1.1"), DnsServerKind::public_resolver},
            {"Google", *parse_ip("8.8.8.8"), DnsServerKind::public_resolver},
            {"Quad9", *parse_ip("9.9.9.9"), DnsServerKind::public_resolver},
            {"OpenDNS", *parse_ip("208.67.222.222"), DnsServerKind::public_resolver},
        };
    }

    std::optional<lab::LabNetwork> lab;
    lab::FakeDnsServer* cloudflare = nullptr;
    lab::EncryptedDnsServer* https = nullptr;
    lab::FakeDnsServer* google = nullptr;
    lab::FakeDnsServer* quad9 = nullptr;
    lab::FakeDnsServer* router = nullptr;
};

TEST_F(DnsInterceptionLabTest, ImpostorAndCatchAllDevice)
{
    // A device on the path answers for the unrouted address, its queries leaving from the modem.
    auto& catch_all = lab->start_server<lab::FakeDnsServer>("docs", "192.0.2.53", std::vector<std::string>{
        "www.google.com. 60 IN A 142.250.1.1", R"(o-o.myaddr.l.google.com. 60 IN TXT "100.64.0.2")"});
    catch_all.set_udp_noise("www.google.com.", true);
    const auto report = probe(resolver_list());
    EXPECT_TRUE(report.unrouted_answered);
    EXPECT_EQ(report.verdict, InterceptVerdict::redirected);
    ASSERT_TRUE(report.interceptor);
    EXPECT_EQ(report.interceptor->ip, *parse_ip("100.64.0.2"));
    ASSERT_EQ(report.servers.size(), 5U);

    struct Expected {
        IdentityKind identity;
        std::optional<std::string> detail;
    };
    const Expected expected[] = {
        {IdentityKind::unknown, std::nullopt},
        {IdentityKind::genuine, "fra01"},
        {IdentityKind::genuine, "198.19.1.2"},
        {IdentityKind::impostor, "dns.filter.example"},
        {IdentityKind::no_answer, std::nullopt}, // detail checked below: the refusal's text
    };
    for (std::size_t index = 0; index < 5; ++index) {
        EXPECT_EQ(report.servers[index].server, resolver_list()[index]);
        EXPECT_EQ(report.servers[index].identity, expected[index].identity) << index;
        if (index != 4) {
            EXPECT_EQ(report.servers[index].detail, expected[index].detail) << index;
        }
    }
    EXPECT_TRUE(report.servers[4].detail && !report.servers[4].detail->empty());
    ASSERT_TRUE(report.servers[0].egress);
    EXPECT_EQ(report.servers[0].egress->ip, *parse_ip("203.0.113.9"));
    for (std::size_t index = 1; index < 5; ++index) {
        EXPECT_FALSE(report.servers[index].egress);
    }
    EXPECT_NE(https->last_https_target().find("name=locations.publicdns.goog"), std::string::npos);
}

TEST_F(DnsInterceptionLabTest, CleanWithoutGoogleAndWithAnEmptyList)
{
    // No device on the unrouted address; no Google server, so no HTTP request.
    const auto clean = probe({resolver_list()[1]});
    EXPECT_FALSE(clean.unrouted_answered);
    EXPECT_EQ(clean.verdict, InterceptVerdict::clean);
    EXPECT_FALSE(clean.interceptor);
    EXPECT_EQ(https->https_requests(), 0);

    const auto empty = probe({});
    EXPECT_TRUE(empty.servers.empty());
    EXPECT_EQ(empty.verdict, InterceptVerdict::clean);

    // Both list endpoints answer something that is not the envelope: Google is not asked.
    https->set_json_body(R"({"Answer":[{"data":"no ranges"}]} trailing)");
    const auto no_list = probe({resolver_list()[2]});
    ASSERT_EQ(no_list.servers.size(), 1U);
    EXPECT_EQ(no_list.servers[0].identity, IdentityKind::unknown);
    EXPECT_EQ(no_list.servers[0].detail, "Google's address list unavailable");
    EXPECT_TRUE(google->questions().empty());
    EXPECT_EQ(https->https_requests(), 2);

    // A valid list inside a body past the cap is not read at all.
    https->set_json_body(R"({"Status":0,"Answer":[{"data":"\"198.19.1.0/24\""}],"Comment":")"
        + std::string(kMaxRangeBody, 'x') + R"("})");
    const auto oversized = probe({resolver_list()[2]});
    EXPECT_EQ(oversized.servers.at(0).detail, "Google's address list unavailable");
    EXPECT_TRUE(google->questions().empty());
}

TEST_F(DnsInterceptionLabTest, RefusalAndSilenceOfAKnownResolver)
{
    quad9->set_response_code("id.server.", 5);
    cloudflare->set_silent("id.server.", true);
    const auto started = std::chrono::steady_clock::now();
    const auto report = probe({resolver_list()[3], resolver_list()[1]});
    EXPECT_GE(std::chrono::steady_clock::now() - started, 2900ms);
    ASSERT_EQ(report.servers.size(), 2U);
    EXPECT_EQ(report.servers[0].identity, IdentityKind::impostor);
    EXPECT_EQ(report.servers[0].detail, "dns.filter.example");
    EXPECT_EQ(report.servers[1].identity, IdentityKind::no_answer);
    EXPECT_FALSE(report.servers[1].detail);
    EXPECT_EQ(report.verdict, InterceptVerdict::redirected);
}

} // namespace
} // namespace vessa::dnsintercept
