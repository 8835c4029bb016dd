#include "core/holdtest/hold_verdict.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vessa::holdtest {
namespace {

Connection opened(std::uint8_t index, std::uint32_t opened_ms)
{
    return Connection{index, true, 10, 20, opened_ms, std::nullopt};
}

Connection failed(std::uint8_t index)
{
    return Connection{index, false, 10, 0, 50, std::string("tcp: timeout")};
}

struct ExchangeFacts {
    std::uint8_t conn = 0;
    ExchangePhase phase = ExchangePhase::burst;
    ExchangeEnd end = ExchangeEnd::complete;
    std::uint64_t bytes = 0;
    std::uint32_t sent = 0;
    std::optional<std::uint32_t> first;
    std::optional<std::uint32_t> last;
    std::uint32_t done = 0;
    bool challenged = false;
    std::optional<std::uint32_t> idle_s;
};

Exchange exchange(const ExchangeFacts& facts)
{
    Exchange record;
    record.conn = facts.conn;
    record.phase = facts.phase;
    record.end = facts.end;
    record.bytes = facts.bytes;
    record.sent_ms = facts.sent;
    record.first_byte_ms = facts.first;
    record.last_byte_ms = facts.last;
    record.done_ms = facts.done;
    record.challenged = facts.challenged;
    record.idle_s = facts.idle_s;
    return record;
}

const Exchange kControlOk = exchange({.conn = 1, .phase = ExchangePhase::control, .bytes = 500, .done = 900});

struct VerdictCase {
    std::string name;
    std::vector<Connection> connections;
    std::vector<Exchange> exchanges;
    HoldResult expected;
};

std::vector<Connection> held_and_controls(bool control3_ok = true)
{
    return {opened(0, 100), opened(1, 5'000), opened(2, 5'000), control3_ok ? opened(3, 5'000) : failed(3)};
}

// A burst reset on connection 0 after 300,000 bytes, 2,000 ms after it opened (at 100 ms).
Exchange reset_burst(std::uint32_t done = 2'100)
{
    return exchange({.end = ExchangeEnd::reset, .bytes = 300'000, .sent = 100, .first = 150, .last = 2'100, .done = done});
}

std::vector<VerdictCase> verdict_cases()
{
    using P = ExchangePhase;
    using E = ExchangeEnd;
    const auto paced = [](std::uint32_t done, E end = E::complete, std::uint64_t bytes = 500) {
        return exchange({.conn = 3, .phase = P::paced, .end = end, .bytes = bytes, .done = done});
    };
    const auto control3 = [](E end, std::uint64_t bytes) {
        return exchange({.conn = 3, .phase = P::control, .end = end, .bytes = bytes, .done = 5'500});
    };
    const auto large = [](std::uint64_t bytes, std::uint32_t first, std::uint32_t last) {
        return exchange({.bytes = bytes, .first = first, .last = last, .done = last});
    };
    return {
        {"held connection never opened", {failed(0), opened(1, 10)}, {kControlOk},
            {.code = HoldCode::site_failed, .total_bytes = 0, .controls_ok = 1, .controls = 1}},
        {"held connection opened but carried nothing", held_and_controls(), {kControlOk},
            {.code = HoldCode::site_failed, .controls_ok = 1, .controls = 3}},
        {"a challenge after a cut outweighs it", held_and_controls(),
            {reset_burst(), exchange({.bytes = 10, .done = 3'000, .challenged = true}), kControlOk},
            {.code = HoldCode::site_refused, .total_bytes = 300'010, .controls_ok = 1, .controls = 3}},
        {"a challenged control alone changes nothing", held_and_controls(),
            {exchange({.bytes = 10, .done = 3'000}), exchange({.conn = 2, .phase = P::control, .done = 1, .challenged = true}), kControlOk},
            {.code = HoldCode::hold_ok, .total_bytes = 10, .controls_ok = 2, .controls = 3}},
        {"idle cut with a completed control", held_and_controls(),
            {exchange({.bytes = 10, .last = 200, .done = 200}),
                exchange({.phase = P::idle, .end = E::reset, .sent = 5'300, .done = 6'400, .idle_s = 5}), kControlOk},
            {.code = HoldCode::idle_killed, .reset_later = true, .idle_s = 5, .reset_after_ms = 1'100, .total_bytes = 10,
                .controls_ok = 1, .controls = 3}},
        {"a cut with no completed control", held_and_controls(),
            {reset_burst(9'000), exchange({.conn = 1, .phase = P::control, .end = E::timeout})},
            {.code = HoldCode::site_failed, .total_bytes = 300'000, .controls_ok = 0, .controls = 3}},
        {"server_closed is no cut", held_and_controls(),
            {exchange({.end = E::server_closed, .bytes = 10, .done = 50}), kControlOk},
            {.code = HoldCode::hold_ok, .total_bytes = 10, .controls_ok = 1, .controls = 3}},
        {"reset exactly 1,000 ms after the last byte", held_and_controls(false), {reset_burst(3'100), kControlOk},
            {.code = HoldCode::cut_after_time, .reset_later = true, .bytes_before_cut = 300'000, .ms_before_cut = 2'000,
                .reset_after_ms = 1'000, .total_bytes = 300'000, .controls_ok = 1, .controls = 3}},
        {"reset 999 ms after the last byte", held_and_controls(false), {reset_burst(3'099), kControlOk},
            {.code = HoldCode::cut_after_time, .bytes_before_cut = 300'000, .ms_before_cut = 2'000,
                .total_bytes = 300'000, .controls_ok = 1, .controls = 3}},
        {"an empty reset counts from the later of its sending and the last byte", held_and_controls(false),
            {exchange({.bytes = 100, .first = 200, .last = 400, .done = 400}),
                exchange({.end = E::reset, .sent = 650, .done = 1'700}), kControlOk},
            {.code = HoldCode::cut_after_time, .reset_later = true, .bytes_before_cut = 100, .ms_before_cut = 300,
                .reset_after_ms = 1'050, .total_bytes = 100, .controls_ok = 1, .controls = 3}},
        {"time rule at 3,000 ms", held_and_controls(false),
            {exchange({.end = E::timeout, .bytes = 5, .first = 200, .last = 3'100, .done = 9'000}), kControlOk},
            {.code = HoldCode::cut_after_time, .bytes_before_cut = 5, .ms_before_cut = 3'000, .total_bytes = 5,
                .controls_ok = 1, .controls = 3}},
        {"time rule at 3,001 ms", held_and_controls(false),
            {exchange({.end = E::timeout, .bytes = 5, .first = 200, .last = 3'101, .done = 9'000}), kControlOk},
            {.code = HoldCode::cut_after_bytes, .bytes_before_cut = 5, .ms_before_cut = 3'001, .total_bytes = 5,
                .controls_ok = 1, .controls = 3}},
        {"control cut at exactly four fifths", held_and_controls(), {reset_burst(), kControlOk, control3(E::reset, 240'000)},
            {.code = HoldCode::cut_after_bytes, .bytes_before_cut = 300'000, .ms_before_cut = 2'000,
                .total_bytes = 300'000, .controls_ok = 1, .controls = 3}},
        {"control cut below four fifths", held_and_controls(), {reset_burst(), kControlOk, control3(E::reset, 239'999)},
            {.code = HoldCode::cut_after_time, .bytes_before_cut = 300'000, .ms_before_cut = 2'000,
                .total_bytes = 300'000, .controls_ok = 1, .controls = 3}},
        {"paced lived exactly the cut time plus 500 ms", held_and_controls(),
            {reset_burst(), kControlOk, control3(E::complete, 500), paced(7'500)},
            {.code = HoldCode::cut_after_time, .bytes_before_cut = 300'000, .ms_before_cut = 2'000,
                .total_bytes = 300'000, .controls_ok = 2, .controls = 3}},
        {"paced lived 501 ms longer", held_and_controls(),
            {reset_burst(), kControlOk, control3(E::complete, 500), paced(7'501)},
            {.code = HoldCode::cut_after_bytes, .bytes_before_cut = 300'000, .ms_before_cut = 2'000,
                .total_bytes = 300'000, .controls_ok = 2, .controls = 3}},
        {"paced cut with nothing received", held_and_controls(),
            {reset_burst(), kControlOk, control3(E::complete, 500), paced(7'501, E::timeout, 0)},
            {.code = HoldCode::cut_after_time, .bytes_before_cut = 300'000, .ms_before_cut = 2'000,
                .total_bytes = 300'000, .controls_ok = 2, .controls = 3}},
        {"paced cut after one byte", held_and_controls(),
            {reset_burst(), kControlOk, control3(E::complete, 500), paced(7'501, E::timeout, 1)},
            {.code = HoldCode::cut_after_bytes, .bytes_before_cut = 300'000, .ms_before_cut = 2'000,
                .total_bytes = 300'000, .controls_ok = 2, .controls = 3}},
        {"cut on a replacement counts from its own opening", {opened(0, 100), opened(1, 9'000), opened(4, 1'000)},
            {exchange({.bytes = 70, .first = 200, .last = 300, .done = 300}),
                exchange({.conn = 4, .bytes = 30, .first = 1'100, .last = 1'200, .done = 1'200}),
                exchange({.conn = 4, .end = E::closed, .bytes = 40, .sent = 1'400, .first = 1'500, .last = 5'000, .done = 5'000}),
                kControlOk},
            {.code = HoldCode::cut_after_bytes, .bytes_before_cut = 70, .ms_before_cut = 4'000, .total_bytes = 140,
                .controls_ok = 1, .controls = 1}},
        {"large burst of 262,143 bytes", held_and_controls(), {large(262'143, 0, 100'000), kControlOk},
            {.code = HoldCode::hold_ok, .total_bytes = 262'143, .controls_ok = 1, .controls = 3}},
        {"262,144 bytes at 199 kbps", held_and_controls(), {large(262'144, 0, 10'538), kControlOk},
            {.code = HoldCode::throttled, .total_bytes = 262'144, .kbps = 199, .controls_ok = 1, .controls = 3}},
        {"262,144 bytes at 200 kbps", held_and_controls(), {large(262'144, 0, 10'485), kControlOk},
            {.code = HoldCode::hold_ok, .total_bytes = 262'144, .kbps = 200, .controls_ok = 1, .controls = 3}},
        {"65,535 bytes take no part in the rate", held_and_controls(),
            {large(262'144, 0, 10'485), large(65'535, 20'000, 90'000), kControlOk},
            {.code = HoldCode::hold_ok, .total_bytes = 327'679, .kbps = 200, .controls_ok = 1, .controls = 3}},
        {"65,536 bytes do", held_and_controls(), {large(196'608, 0, 1), large(65'536, 100, 100'000), kControlOk},
            {.code = HoldCode::throttled, .total_bytes = 262'144, .kbps = 20, .controls_ok = 1, .controls = 3}},
        {"a transfer within one millisecond counts 1 ms", held_and_controls(), {large(300'000, 500, 500), kControlOk},
            {.code = HoldCode::hold_ok, .total_bytes = 300'000, .kbps = 2'400'000, .controls_ok = 1, .controls = 3}},
        {"300,000 bytes over 20 s", held_and_controls(), {large(300'000, 1'000, 21'000), kControlOk},
            {.code = HoldCode::throttled, .total_bytes = 300'000, .kbps = 120, .controls_ok = 1, .controls = 3}},
    };
}

void expect_result(const HoldResult& found, const HoldResult& expected)
{
    EXPECT_EQ(found.code, expected.code);
    EXPECT_EQ(found.reset_later, expected.reset_later);
    EXPECT_EQ(found.bytes_before_cut, expected.bytes_before_cut);
    EXPECT_EQ(found.ms_before_cut, expected.ms_before_cut);
    EXPECT_EQ(found.idle_s, expected.idle_s);
    EXPECT_EQ(found.reset_after_ms, expected.reset_after_ms);
    EXPECT_EQ(found.total_bytes, expected.total_bytes);
    EXPECT_EQ(found.kbps, expected.kbps);
    EXPECT_EQ(found.controls_ok, expected.controls_ok);
    EXPECT_EQ(found.controls, expected.controls);
}

TEST(HoldVerdictTest, DecidesEveryCase)
{
    for (const auto& test : verdict_cases()) {
        SCOPED_TRACE(test.name);
        expect_result(hold_verdict(test.connections, test.exchanges), test.expected);
    }
}

TEST(HoldVerdictTest, OpenedMsOfTakesTheFirstOpenedRecord)
{
    const std::vector<Connection> rows = {failed(4), opened(4, 700), opened(4, 900)};
    EXPECT_EQ(opened_ms_of(rows, 4), 700u);
    EXPECT_EQ(opened_ms_of(rows, 5), std::nullopt);
}

TEST(HoldTimelineTest, BucketsTheHeldConnectionsReads)
{
    const std::vector<ByteSample> samples = {
        {50, 0, 7},      // before the opening: bucket 0
        {250, 0, 10},    // 150 ms after the opening
        {299, 0, 20},    // 199 ms: the same bucket
        {260, 4, 999},   // a replacement's read is left out
        {900, 0, 1},     // a quiet stretch leaves no pairs
        {250, 0, 5},     // back in an earlier bucket that is no longer the last: a new pair
        {260, 0, 4'294'967'295u},
    };
    const std::vector<TimelinePoint> expected = {{0, 7}, {100, 30}, {800, 1}, {100, 4'294'967'295u}};
    EXPECT_EQ(hold_timeline(samples, 100), expected);
    EXPECT_TRUE(hold_timeline({}, 0).empty());
}

} // namespace
} // namespace vessa::holdtest
