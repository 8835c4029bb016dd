// How often the DNS rules blame the router's resolver, over many runs drawn at random from a simple
// model of a diagnosis where datagrams are lost: one run draws its losses by chance, so a rule is
// only judged right by its rates. The model is the lab's DNS scenarios reduced to what the rules
// read: 30 echoes to the internet and 9 lookups to three public resolvers, each lost when the line
// drops its request or its answer; the router's 3 direct lookups, which its resolver forwards
// across the same line; and 9 lookups through the system resolver (3 names, 6 sites), each asking
// for two records, and asked again when either is lost. The draws are seeded, so the rates are the
// same on every run of the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "core/diagnosis/rules.hpp"
#include "tests/core/diagnosis/measurement_fixtures.hpp"

namespace vessa::diagnosis {
namespace {

using test::direct_answer;
using test::healthy_measurement;
using test::series;
using resolverlookup::AnswerKind;
using resolvers::DnsServerKind;
using K = FindingKindId;

struct LossModel {
    double line_frame_loss = 0.0;  // each way, on the link between home and the provider
    double resolver_loss = 0.0;    // of the queries the router's resolver is sent
};

class DrawnRun {
public:
    explicit DrawnRun(std::uint64_t seed) : random_(seed) {}

    Measurement draw(const LossModel& model)
    {
        // A request and its answer each cross the line once.
        const double line = 1.0 - (1.0 - model.line_frame_loss) * (1.0 - model.line_frame_loss);
        const double router_query = 1.0 - (1.0 - line) * (1.0 - model.resolver_loss);
        auto m = healthy_measurement();
        m.internet = echoes("1.1.1.1", 20, line);
        m.internet_2 = echoes("8.8.8.8", 10, line);
        m.dns->direct.clear();
        m.dns->os_lookups.clear();
        for (int name = 0; name < 3; ++name) {
            m.dns->direct.push_back(lookup("192.168.1.1", DnsServerKind::system, router_query, 25));
            for (const char* server : {"1.1.1.1", "8.8.8.8", "9.9.9.9"}) {
                m.dns->direct.push_back(lookup(server, DnsServerKind::public_resolver, line, 30));
            }
            m.dns->os_lookups.push_back(system_lookup("name" + std::to_string(name) + ".example", router_query));
        }
        for (int site = 0; site < 6; ++site) {
            m.site_lookups.push_back(system_lookup("site" + std::to_string(site) + ".example", router_query));
        }
        return m;
    }

private:
    bool lost(double share) { return std::bernoulli_distribution(share)(random_); }

    PingStats echoes(const char* address, std::uint32_t sent, double loss)
    {
        std::uint32_t received = 0;
        for (std::uint32_t i = 0; i < sent; ++i) {
            received += lost(loss) ? 0 : 1;
        }
        return series(address, sent, received, 20.0, 2.0);
    }

    resolverlookup::ServerAnswer lookup(const char* address, DnsServerKind kind, double loss, std::uint32_t ms)
    {
        return lost(loss) ? direct_answer(address, kind, AnswerKind::timeout, 2950)
                          : direct_answer(address, kind, AnswerKind::ok, ms);
    }

    OsLookup system_lookup(std::string name, double query_loss)
    {
        const bool again = lost(query_loss) || lost(query_loss);
        return OsLookup{.name = std::move(name), .ms = again ? 5030u : 20u, .asked_again = again};
    }

    std::mt19937_64 random_;
};

bool blames_the_resolver(const Evaluation& evaluation)
{
    return std::ranges::any_of(evaluation.findings, [](const Finding& f) {
        return f.what.id == K::dns_slow || f.what.id == K::dns_slow_vs_public
            || (f.what.id == K::dns_failing && std::ranges::count(f.steps, FindingStep::use_public_dns) > 0);
    });
}

// A line that loses one frame in twenty each way is seldom put on the router's resolver, though a
// run's 39 samples of the line may show anything from none to a fifth lost: judged by the share its
// samples showed, about one run in six was. A resolver that loses a third of its queries, on a clean
// line, seldom reads all good; one that loses one in ten is mostly found out.
TEST(DnsRuleRates, TheLinesLossIsTheLinesAndTheResolversIsTheResolvers)
{
    constexpr int kRuns = 2000;
    const struct Case {
        const char* name;
        LossModel model;
        double most_blamed; // shares of the runs
        double least_blamed;
        double most_all_good; // a lossy line reads all good only where its echoes lost none
    } cases[] = {
        {"a line losing one frame in twenty each way", {.line_frame_loss = 0.05}, 0.05, 0.0, 1.0},
        {"a line losing one frame in ten each way", {.line_frame_loss = 0.1}, 0.05, 0.0, 1.0},
        {"a resolver losing a third of its queries", {.resolver_loss = 1.0 / 3}, 1.0, 0.95, 0.01},
        {"a resolver losing one query in ten", {.resolver_loss = 0.1}, 1.0, 0.5, 0.5},
        {"a clean line and a resolver that loses nothing", {}, 0.0, 0.0, 1.0},
    };
    DrawnRun draws(20261218);
    for (const auto& c : cases) {
        int blamed = 0;
        int all_good = 0;
        for (int i = 0; i < kRuns; ++i) {
            const auto evaluation = test::evaluate(draws.draw(c.model));
            blamed += blames_the_resolver(evaluation) ? 1 : 0;
            all_good += evaluation.verdict.kind == VerdictKindId::all_good ? 1 : 0;
        }
        const double blamed_share = static_cast<double>(blamed) / kRuns;
        const double all_good_share = static_cast<double>(all_good) / kRuns;
        std::printf("%s: %d of %d runs blamed the resolver, %d all good\n", c.name, blamed, kRuns, all_good);
        EXPECT_LE(blamed_share, c.most_blamed) << c.name;
        EXPECT_GE(blamed_share, c.least_blamed) << c.name;
        EXPECT_LE(all_good_share, c.most_all_good) << c.name;
    }
}

} // namespace
} // namespace vessa::diagnosis
