#include "core/mtr/verdict.hpp"

#include <gtest/gtest.h>

namespace vessa::mtr {
namespace {

// A hop with `sent` probes of which `received` answered, all with the same round trip.
struct Hop {
    std::uint32_t sent = 0;
    std::uint32_t received = 0;
    double mean = 0;
};

HopTable table_of(const std::vector<Hop>& hops)
{
    HopTable table;
    for (const auto& hop : hops) {
        HopStats entry;
        if (hop.received > 0) {
            entry.address = boost::asio::ip::make_address_v4("203.0.113.1");
        }
        for (std::uint32_t i = 0; i < hop.received; ++i) {
            entry.record_answer(hop.mean);
        }
        for (std::uint32_t i = hop.received; i < hop.sent; ++i) {
            entry.record_silence();
        }
        table.push_back(entry);
    }
    return table;
}

TEST(MtrVerdictTest, VerdictsOfTheEdgeCases)
{
    struct Case {
        const char* what;
        std::vector<Hop> hops;
        std::uint32_t rounds;
        bool reached;
        std::uint8_t reached_ttl;
        Verdict expected;
    };
    const std::vector<Case> cases{
        {"empty table", {}, 10, false, 0, VerdictCollecting{}},
        {"fewer than three rounds", {{10, 10, 2}, {10, 10, 9}}, 2, true, 2, VerdictCollecting{}},
        {"three rounds are enough", {{10, 10, 2}, {10, 10, 9}}, 3, true, 2, VerdictOk{9}},
        {"no hop ever answered", {{5, 0}, {5, 0}, {5, 0}}, 5, false, 0, VerdictCollecting{}},
        {"silent after TTL 4",
            {{5, 5, 1}, {5, 5, 2}, {5, 5, 3}, {5, 5, 4}, {5, 0}, {5, 0}, {5, 0}, {3, 0}, {1, 0}}, 5, false, 0,
            VerdictDestinationSilent{4}},
        {"destination probed four times", {{4, 4, 1}, {4, 2, 2}}, 4, true, 2, VerdictCollecting{}},
        {"loss from hop 5 (hops 5 and 6 at 20 %, hop 4 clean)",
            {{10, 10, 1}, {10, 10, 2}, {10, 10, 3}, {10, 10, 4}, {10, 8, 5}, {10, 8, 6}, {10, 9, 7}}, 10, true, 7,
            VerdictLossFrom{5, 20, HopOwner::unknown}},
        {"a hop that never answered is passed over",
            {{10, 10, 1}, {10, 10, 2}, {10, 10, 3}, {10, 8, 4}, {10, 0}, {10, 8, 6}, {10, 9, 7}}, 10, true, 7,
            VerdictLossFrom{4, 20, HopOwner::unknown}},
        {"a hop with too few probes is passed over",
            {{10, 10, 1}, {4, 4, 2}, {10, 5, 3}, {10, 9, 4}}, 10, true, 4, VerdictLossFrom{3, 50, HopOwner::unknown}},
        {"loss at the destination alone", {{10, 10, 1}, {10, 10, 2}, {10, 9, 3}}, 10, true, 3,
            VerdictLossFrom{3, 10, HopOwner::unknown}},
        {"a rate-limited router the destination does not echo",
            {{20, 20, 1}, {20, 20, 2}, {20, 4, 3}, {20, 20, 4}, {20, 20, 5}}, 20, true, 5, VerdictOk{5}},
        {"delay step of 37 ms at hop 3",
            {{10, 10, 2}, {10, 10, 8}, {10, 10, 45}, {10, 10, 47}, {10, 10, 40}}, 10, true, 5,
            VerdictDelayFrom{3, 37, HopOwner::unknown}},
        {"a later hop 15 ms below the step cancels it",
            {{10, 10, 2}, {10, 10, 8}, {10, 10, 45}, {10, 10, 30}, {10, 10, 31}}, 10, true, 5, VerdictOk{31}},
        {"the first hop's step counts from 0",
            {{10, 10, 35}, {10, 10, 25}, {10, 10, 30}}, 10, true, 3, VerdictDelayFrom{1, 35, HopOwner::unknown}},
        {"silent hops do not break the delay steps",
            {{10, 10, 2}, {10, 0}, {10, 10, 40}, {10, 10, 41}}, 10, true, 4,
            VerdictDelayFrom{3, 38, HopOwner::unknown}},
    };
    for (const auto& c : cases) {
        const HopTable table = table_of(c.hops);
        const std::vector<HopOwner> owners(table.size(), HopOwner::unknown);
        EXPECT_EQ(mtr_verdict(table, c.rounds, c.reached, c.reached_ttl, owners), c.expected) << c.what;
    }
}

TEST(MtrVerdictTest, TheBlamedHopCarriesItsOwner)
{
    const HopTable table = table_of({{10, 10, 1}, {10, 7, 9}, {10, 7, 12}});
    const std::vector<HopOwner> owners{HopOwner::local, HopOwner::provider, HopOwner::destination};
    EXPECT_EQ(mtr_verdict(table, 10, true, 3, owners), (Verdict{VerdictLossFrom{2, 30, HopOwner::provider}}));
}

TEST(MtrVerdictTest, JsonIsTaggedByKindWithSnakeCaseKeys)
{
    struct Case {
        Verdict verdict;
        const char* json;
    };
    const std::vector<Case> cases{
        {VerdictCollecting{}, R"({"kind":"collecting"})"},
        {VerdictLossFrom{5, 20, HopOwner::provider}, R"({"kind":"loss_from","hop":5,"loss_pct":20.0,"owner":"provider"})"},
        {VerdictDelayFrom{3, 37.5, HopOwner::transit}, R"({"kind":"delay_from","hop":3,"jump_ms":37.5,"owner":"transit"})"},
        {VerdictOk{12.25}, R"({"kind":"ok","avg_ms":12.25})"},
        {VerdictDestinationSilent{4}, R"({"kind":"destination_silent","hop":4})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(verdict_to_json(c.verdict).dump(), c.json);
    }
}

} // namespace
} // namespace vessa::mtr
