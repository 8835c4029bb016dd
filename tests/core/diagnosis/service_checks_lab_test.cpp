// The network parts of the dns, mtu and VPN checks from the lab's client, without the rest of a
// diagnosis: system lookups whose first query is lost, the path MTU search on a lossy line, and
// the DNS-over-TCP test of a resolver that is silent on UDP.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>

#include "core/diagnosis/connection_checks.hpp"
#include "core/runtime/runtime.hpp"
#include "tests/core/diagnosis/measurement_fixtures.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/lab_test.hpp"
#include "tests/lab/servers/fake_dns_server.hpp"

namespace vessa::diagnosis {
namespace {

using resolverlookup::AnswerKind;
using resolvers::DnsServerKind;
using DiagnosisServiceChecksLabTest = lab::LabTest;

TEST_F(DiagnosisServiceChecksLabTest, PathMtuOnALossyLineIsNeverGuessedSmall)
{
    // A quarter of the frames on the provider's line are lost each way; the path carries 1500
    // bytes. A lost echo must not read as a size too big: 1500, or "could not tell".
    auto topology = lab::home_topology();
    topology.link("line").impairment = lab::Impairment{};
    lab::LabNetwork lab(topology);
    int found = 0;
    for (const std::uint64_t seed : {1, 2, 3, 4, 5}) {
        lab.impairment("line").set({.a_to_b = {.loss = 0.25}, .b_to_a = {.loss = 0.25}, .seed = seed});
        const auto result = lab.run_in("client", [] { return path_mtu_probe(); });
        if (result) {
            EXPECT_EQ(*result, (MtuResult{.bytes = 1500})) << "seed " << seed;
            found += result->bytes == 1500u ? 1 : 0;
        }
    }
    EXPECT_GE(found, 1) << "a 1472-byte echo that passes settles 1500 despite the loss";
}

TEST_F(DiagnosisServiceChecksLabTest, SystemLookupsAskAgainWhenTheFirstQueryIsLost)
{
    // The router's resolver loses the first query of each type for each test name, and answers
    // every later one at once: each name answers within the check's 5 s once asked again, with
    // the time the user waited from the first ask; on a line that lost nothing that wait is the
    // resolver's, which the rules call slow, not failing.
    const std::vector<std::string> names{"cloudflare.com", "www.wikipedia.org", "www.microsoft.com"};
    lab::LabNetwork lab(lab::home_topology());
    auto& resolver = lab.start_server<lab::FakeDnsServer>("router", "192.168.1.1",
        std::vector<std::string>{"cloudflare.com. 300 IN A 203.0.113.50", "www.wikipedia.org. 300 IN A 203.0.113.51",
            "www.microsoft.com. 300 IN A 203.0.113.52"});
    for (const auto& name : names) {
        resolver.set_lose_first_query(name + ".", true);
    }
    const auto dns = lab.run_in_with_mounts("client", [&] {
        // The program's own pool: the direct lookups and the first system lookups hold threads
        // while they wait on the lost queries, and a smaller pool left the second lookups queued
        // behind them past the check's limit.
        Runtime runtime;
        Measurement m;
        m.platform.dns_servers = {"192.168.1.1"};
        m.router_ip = parse_ip("192.168.1.1");
        ConnectionRun run;
        run.endpoints.dns_names = names;
        // The second ask goes out at 2 s either way; the limit only ends the wait for it. On a
        // crowded machine the lab's resolver, in this process, answered a second ask more than
        // the program's 3 s later, and the name failed.
        run.endpoints.system_lookup_limit = std::chrono::seconds(60);
        runtime.block_on(dns_check(m, run));
        return m.dns;
    });
    ASSERT_TRUE(dns);
    ASSERT_EQ(dns->os_lookups.size(), names.size());
    std::printf("dns check:");
    for (const auto& lookup : dns->os_lookups) {
        std::printf(" %s %s%s", lookup.name.c_str(), lookup.ms ? (std::to_string(*lookup.ms) + " ms").c_str() : "failed",
            lookup.asked_again ? " (asked again)" : "");
    }
    std::printf("\n");
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto& lookup = dns->os_lookups[i];
        EXPECT_EQ(lookup.name, names[i]);
        ASSERT_TRUE(lookup.ms) << lookup.name;
        // Only the system lookups ask for IPv6 addresses, so each one's first ask waited on a
        // lost AAAA query and was made again after 2 s.
        EXPECT_TRUE(lookup.asked_again) << lookup.name;
        EXPECT_GE(*lookup.ms, 2000u) << lookup.name << ": the wait from the first ask";
        EXPECT_FALSE(lookup.bogon) << lookup.name;
    }
    for (const auto& name : names) {
        const auto asked = std::ranges::count_if(resolver.questions(),
            [&](const lab::DnsQuestion& q) { return q.name == name + "." && q.type == "AAAA"; });
        EXPECT_GE(asked, 2) << name;
    }
    auto m = test::healthy_measurement();
    m.dns = dns;
    const auto result = test::evaluate(m);
    EXPECT_EQ(test::find_kind(result, FindingKindId::dns_failing), nullptr);
    // No public resolver runs in this lab, so the finding has nothing to compare with.
    EXPECT_NE(test::find_kind(result, FindingKindId::dns_slow), nullptr) << json::pretty(json::Json(result.findings));
}

TEST_F(DiagnosisServiceChecksLabTest, VpnChecksAskAResolverSilentOnUdpOverTcp)
{
    lab::LabNetwork lab(lab::home_topology());
    auto& resolver = lab.start_server<lab::FakeDnsServer>("router", "192.168.1.1",
        std::vector<std::string>{"cloudflare.com. 300 IN A 203.0.113.50"});
    // A measurement under a VPN whose direct lookups of the system resolver got `udp_answer`.
    const auto vpn_checks_after = [&](AnswerKind udp_answer) {
        Measurement m;
        m.platform.vpn_active = true;
        m.link = LinkKind::vpn;
        DnsMeasure dns;
        dns.servers = {*parse_ip("192.168.1.1")};
        dns.direct = {test::direct_answer("1.1.1.1", DnsServerKind::public_resolver, AnswerKind::ok, 15),
            test::direct_answer("192.168.1.1", DnsServerKind::system, udp_answer, 3000)};
        m.dns = dns;
        return lab.run_in("client", [m]() mutable {
            Runtime runtime({.io_threads = 1, .blocking_threads = 2});
            runtime.block_on(vpn_checks(m, "cloudflare.com"));
            return m.vpn_checks;
        });
    };

    auto checks = vpn_checks_after(AnswerKind::timeout);
    ASSERT_TRUE(checks);
    EXPECT_EQ(checks->dns_udp, false);
    EXPECT_EQ(checks->dns_tcp, true);
    const auto asked = resolver.questions();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].name, "cloudflare.com.");
    EXPECT_TRUE(asked[0].tcp);

    // A resolver that answered over UDP is not asked again.
    resolver.clear_questions();
    checks = vpn_checks_after(AnswerKind::not_found);
    ASSERT_TRUE(checks);
    EXPECT_EQ(checks->dns_udp, true);
    EXPECT_EQ(checks->dns_tcp, std::nullopt);
    EXPECT_TRUE(resolver.questions().empty());

    // Silent over TCP as well.
    resolver.set_silent("cloudflare.com.", true);
    checks = vpn_checks_after(AnswerKind::timeout);
    ASSERT_TRUE(checks);
    EXPECT_EQ(checks->dns_tcp, false);
}

} // namespace
} // namespace vessa::diagnosis
