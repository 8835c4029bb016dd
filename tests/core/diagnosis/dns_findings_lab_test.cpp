// The DNS findings of whole diagnoses where lookups are lost: a router's resolver that loses
// queries at random is seldom all good, and its lost lookups count wherever the diagnosis made
// them; on a lossy line, where the router's resolver and the public ones wait on the same lost
// datagrams, the resolver's losses are seldom judged its own. Each rate is bounded over many runs,
// since one run draws its losses at random.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/diagnosis/rules.hpp"
#include "tests/lab/diagnosis_lab.hpp"
#include "tests/lab/dns_runs.hpp"
#include "tests/lab/lab_test.hpp"

namespace vessa::diagnosis {
namespace {

using K = FindingKindId;
using V = VerdictKindId;
using lab::dns_judgement;
using DnsFindingsLabTest = lab::LabTest;

// What every run must hold, whatever its draws: the report's DNS time is the one its finding
// judged, and the evidence lists the sites' lookups beside the dns check's.
void expect_one_dns_time(const lab::DiagnosisRun& d)
{
    ASSERT_TRUE(d.measurement.dns) << dns_judgement(d);
    const Finding* dns = lab::dns_finding(d);
    if (dns && dns->what.data.contains("system_ms")) {
        ASSERT_TRUE(d.report["dns"].is_object()) << dns_judgement(d);
        EXPECT_EQ(d.report["dns"]["systemMs"], dns->what.data["system_ms"]) << dns_judgement(d);
    }
    std::size_t lookup_lines = 0;
    for (const auto& line : d.report["raw"]) {
        lookup_lines += line["key"] == "dns_os_lookup" ? 1 : 0;
    }
    EXPECT_EQ(lookup_lines, d.measurement.dns->os_lookups.size() + d.measurement.site_lookups.size());
}

lab::DnsRunTally tally(const std::vector<lab::DiagnosisRun>& runs)
{
    for (const auto& d : runs) {
        std::printf("%s\n", dns_judgement(d).c_str());
        expect_one_dns_time(d);
    }
    const auto t = lab::dns_tally(runs);
    std::printf("%s\n", lab::dns_tally_text(t).c_str());
    return t;
}

TEST_F(DnsFindingsLabTest, ARouterResolverThatLosesQueriesIsRarelyAllGood)
{
    // Losing three in ten of its queries, the resolver loses a lookup of about one name in two (each
    // asks for two records) and a direct lookup in three; the dozen lookups of a run all come
    // through, or all but one (which the rules allow as a share), about one run in 200 (1 of 200 in
    // BM_DnsFindingRates). The dns check's own six lookups alone lose nothing in about one run in
    // 18 (11 of 200), and a rule that excused every loss reads all good in nearly every run.
    const auto runs = lab::run_diagnoses(lab::diagnosis_scenario("router resolver losing queries"), 20, 5);
    const auto t = tally(runs);
    EXPECT_LE(t.all_good, 2u) << "a resolver that loses queries read all good too often";
    // The line loses nothing: only the resolver's losses made these runs anything but all good. (A
    // series a crowded machine made vary, with no echo lost, is not counted as unstable: the tally
    // judges each run as the rest of the lab does.)
    EXPECT_EQ(t.unstable, 0u);
}

TEST_F(DnsFindingsLabTest, LookupsTheReachCheckMadeCount)
{
    // The resolver loses only the sites' queries: the sites' lookups are asked again, and they
    // alone tell the resolver loses queries. On a crowded machine the dns check's own lookups may
    // be slow too, so the run is also judged with them and the router's direct answers taken out.
    const auto d = lab::run_diagnosis(lab::diagnosis_scenario("router resolver losing the sites' queries"));
    std::printf("%s\n", dns_judgement(d).c_str());
    expect_one_dns_time(d);
    ASSERT_TRUE(d.measurement.dns);
    EXPECT_GE(std::ranges::count_if(d.measurement.site_lookups, &OsLookup::asked_again), 2) << dns_judgement(d);
    EXPECT_TRUE(dns_times(d.measurement).resolver_lost) << dns_judgement(d);
    Measurement sites_only = d.measurement;
    sites_only.dns->os_lookups.clear();
    std::erase_if(sites_only.dns->direct,
        [](const resolverlookup::ServerAnswer& a) { return a.server.kind == resolvers::DnsServerKind::system; });
    EXPECT_TRUE(dns_times(sites_only).resolver_lost) << "the sites' lookups alone did not count\n" << dns_judgement(d);
    const Finding* dns = lab::dns_finding(d);
    ASSERT_NE(dns, nullptr) << dns_judgement(d);
    EXPECT_EQ(kind_text(dns->what.id), kind_text(K::dns_slow_vs_public)) << dns_judgement(d);
    // A lookup asked again waited five seconds for its first ask: that is in the time judged.
    EXPECT_GE(dns->what.data["system_ms"].get<double>(), 1000.0) << dns_judgement(d);
    EXPECT_NE(d.evaluation.verdict.kind, V::all_good);
}

TEST_F(DnsFindingsLabTest, ALossyLineIsRarelyPutOnTheRoutersResolver)
{
    // The line loses one frame in twenty each way, the router's resolver forwards every name across
    // it, and the echoes, the public lookups and the router's queries upstream wait on the same lost
    // datagrams. The router's resolver (dnsmasq) caches what it forwarded and forwards a query again
    // when another diagnosis asks for the same name, so its side loses about one lookup in thirty
    // here, against one in ten of the line's samples. The rules put none of 40 runs on the resolver,
    // while a rule that excused no loss found the resolver lost more than the line explains in 14 of
    // them: 40 runs tell the two apart at any draw. DnsRuleRates bounds the same rates where the
    // router's side loses as much as the line makes it, which a lab run cannot tell apart this well.
    // On a crowded machine the router's resolver may answer in hundreds of milliseconds and be
    // found slow for it (4 of 40 runs beside a full set of tests on two cores): that is the
    // machine's, and the tally counts it apart from the blame (slow_by_load).
    const auto runs = lab::run_diagnoses(lab::diagnosis_scenario("lossy line, router resolver forwarding"), 40, 5);
    const auto t = tally(runs);
    EXPECT_LE(t.resolver_lost, 3u) << "the line's loss was put on the router's resolver too often";
    EXPECT_LE(t.blamed, 3u) << "a DNS finding put the line's loss on the router's resolver too often";
}

} // namespace
} // namespace vessa::diagnosis
