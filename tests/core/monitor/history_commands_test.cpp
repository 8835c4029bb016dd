#include "core/monitor/history_commands.hpp"

#include <gtest/gtest.h>

#include "core/runtime/runtime.hpp"
#include "core/state/engine_state.hpp"

namespace vessa::monitor {
namespace {

constexpr std::uint64_t kNow = 1'700'000'000'000;

json::Json to_reply(const std::vector<HistoryPoint>& points)
{
    json::Json list = json::Json::array();
    for (const auto& point : points) {
        list.push_back(point.to_json());
    }
    return list;
}

class HistoryCommandsTest : public testing::Test {
protected:
    void SetUp() override
    {
        state::EngineStateInputs inputs;
        inputs.settings.hidden_groups = {"Gaming"};
        inputs.settings.custom_targets = {settings::ServiceTarget{"mine", "Mine", "192.0.2.7", true, "Gaming"}};
        engine = state::make_engine_state(std::move(inputs));
    }

    void add(const std::string& id, std::uint64_t timestamp, std::optional<double> latency)
    {
        runtime.block_on([](state::EngineState& e, std::string target, state::Sample sample) -> boost::asio::awaitable<void> {
            auto histories = co_await e.histories.lock();
            (*histories)[target].push(sample);
        }(*engine, id, state::Sample{timestamp, latency}));
    }

    HistoryRange range(const char* text) { return *HistoryRange::from_json(json::Json(text)); }

    Runtime runtime{{.io_threads = 2, .blocking_threads = 2}};
    std::shared_ptr<state::EngineState> engine;
};

TEST_F(HistoryCommandsTest, RangesAreTheFourTextsOnly)
{
    EXPECT_EQ(range("1m").seconds, 60u);
    EXPECT_EQ(range("5m").seconds, 300u);
    EXPECT_EQ(range("1h").seconds, 3'600u);
    EXPECT_EQ(range("24h").seconds, 86'400u);
    for (const json::Json& refused : {json::Json("2h"), json::Json("1M"), json::Json(60), json::Json(nullptr)}) {
        EXPECT_FALSE(HistoryRange::from_json(refused).has_value()) << refused.dump();
    }
    EXPECT_EQ(HistoryRange::from_json(json::Json("2h")).error(), "unknown variant `2h`, expected one of `1m`, `5m`, `1h`, `24h`");
}

TEST_F(HistoryCommandsTest, HistoryOfARangeIsEverySampleAtOrAfterTheCutOff)
{
    add("wan", kNow - 60'001, 9.0);
    add("wan", kNow - 60'000, 10.0);
    add("wan", kNow - 30'000, std::nullopt);
    add("wan", kNow, 12.5);
    const auto minute = runtime.block_on(history_at(*engine, "wan", range("1m"), kNow));
    ASSERT_TRUE(minute.has_value());
    ASSERT_EQ(minute->size(), 3u);
    EXPECT_EQ(json::compact(to_reply(*minute)),
        R"([{"timestampMs":1699999940000,"latencyMs":10.0},{"timestampMs":1699999970000,"latencyMs":null},)"
        R"({"timestampMs":1700000000000,"latencyMs":12.5}])");
    const auto day = runtime.block_on(history_at(*engine, "wan", range("24h"), kNow));
    EXPECT_EQ(day->size(), 4u);
    // A clock earlier than the range cuts off at 0 instead of wrapping round.
    EXPECT_EQ(runtime.block_on(history_at(*engine, "wan", range("24h"), 5'000))->size(), 4u);
}

TEST_F(HistoryCommandsTest, UnknownTargetsAreRefusedCaseSensitively)
{
    for (const char* id : {"WAN", "nobody", ""}) {
        const auto history = runtime.block_on(history_at(*engine, id, range("1m"), kNow));
        ASSERT_FALSE(history.has_value());
        EXPECT_EQ(history.error(), VessaError::unknown_target(id));
        const auto score = runtime.block_on(range_score_at(*engine, id, range("1m"), kNow));
        ASSERT_FALSE(score.has_value());
        EXPECT_EQ(json::compact(score.error().to_json()), std::string(R"({"code":"unknown_target","id":")") + id + "\"}");
    }
}

TEST_F(HistoryCommandsTest, RangeScoreOfEmptyLostAndHealthyRanges)
{
    // Right after start: a known target without samples.
    const auto empty = runtime.block_on(range_score_at(*engine, "gateway", range("5m"), kNow));
    EXPECT_EQ(*empty, (VessaScore{60, ScoreState::high_jitter, ScoreReason{ScoreReasonKind::low, 60}}));

    for (int i = 0; i < 5; ++i) {
        add("gateway", kNow - 1'000 * i, std::nullopt);
        add("wan", kNow - 1'000 * i, 20.0);
    }
    const auto lost = runtime.block_on(range_score_at(*engine, "gateway", range("1m"), kNow));
    EXPECT_EQ(*lost, (VessaScore{0, ScoreState::degraded, ScoreReason{ScoreReasonKind::loss, 100}}));
    const auto healthy = runtime.block_on(range_score_at(*engine, "wan", range("1m"), kNow));
    EXPECT_EQ(healthy->score, 97);
    EXPECT_EQ(healthy->state, ScoreState::instant);

    // The settings' criteria are used: slow mode judges 20 ms the same, but 200 ms better.
    for (int i = 0; i < 5; ++i) {
        add("slow", kNow - 1'000 * i, 200.0);
    }
    EXPECT_EQ(runtime.block_on(range_score_at(*engine, "slow", range("1m"), kNow))->score, 73);
    runtime.block_on([](state::EngineState& e) -> boost::asio::awaitable<void> {
        auto live = co_await e.settings.lock();
        live->score_criteria.mode = settings::ScoreMode::slow;
    }(*engine));
    EXPECT_EQ(runtime.block_on(range_score_at(*engine, "slow", range("1m"), kNow))->score, 87);
}

TEST_F(HistoryCommandsTest, ActiveTargetAndTargetList)
{
    EXPECT_EQ(runtime.block_on(set_active_target(engine, "not-monitored")), nullptr);
    EXPECT_EQ(runtime.block_on(engine->active_target.copy()), "not-monitored");

    const auto targets = runtime.block_on(get_service_targets(engine));
    ASSERT_EQ(targets.size(), 14u);  // the 13 built-in targets, then the user's own
    EXPECT_EQ(targets.back().id, "mine");  // hidden groups are listed too
}

TEST_F(HistoryCommandsTest, IncidentCommands)
{
    runtime.block_on([](state::EngineState& e) -> boost::asio::awaitable<void> {
        auto log = co_await e.incidents.lock();
        log->entries.push_back(Incident{kNow, "wan", "Internet, main", IncidentKind::packet_loss, {IncidentDetail::Kind::loss_spike, 50}});
    }(*engine));
    const auto listed = runtime.block_on(get_incidents(engine));
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["targetId"], "wan");
    EXPECT_EQ(*runtime.block_on(incidents_to_csv(engine)),
        "timestamp_ms,target,kind,detail\n1700000000000,\"Internet, main\",PacketLoss,\"packet loss 50.0%\"\n");
    EXPECT_EQ(runtime.block_on(clear_incidents(engine)), nullptr);
    EXPECT_TRUE(runtime.block_on(get_incidents(engine)).empty());
}

} // namespace
} // namespace vessa::monitor
