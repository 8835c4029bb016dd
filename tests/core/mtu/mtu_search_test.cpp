// The halving search against paths made of plain rules (what passes, what is refused, what is
// lost), so that every branch of the search can be checked without a network.
#include "core/mtu/mtu_search.hpp"

#include <deque>
#include <vector>

#include <gtest/gtest.h>

namespace vessa::mtu {
namespace {

const Ipv4Address destination = parse_ip("1.1.1.1")->to_v4();

EchoOutcome reply() { return EchoOutcome{.rtt_ms = 1.0, .from = "1.1.1.1", .bytes = 64, .ttl = 60}; }
EchoOutcome failure(EchoError error) { return EchoOutcome{.error = error}; }

// What a path does to echoes above its MTU.
enum class Oversize { too_big, lost };

// A path of one MTU: echoes up to it are answered, larger ones are refused or vanish. The first
// `lost_baselines` echoes vanish whatever their size.
struct FakePath {
    std::uint32_t mtu = 1500;
    Oversize oversize = Oversize::too_big;
    int lost_baselines = 0;
};

struct Recorder {
    std::vector<json::Json> messages;
    std::vector<std::uint16_t> payloads;
    std::vector<std::chrono::milliseconds> pauses;
    bool refuse = false;
    CancelFlag cancel;
    // Called after each echo, with the number sent so far.
    std::function<void(std::size_t)> after_echo;

    MtuSink sink()
    {
        return MtuSink{[this](const json::Json& message) {
                           messages.push_back(message);
                           return !refuse;
                       },
            cancel};
    }

    // Echoes answered by `answer` for each payload in turn.
    MtuProbeIo io(std::function<std::optional<EchoOutcome>(std::uint16_t)> answer)
    {
        return MtuProbeIo{[this, answer](Ipv4Address to, std::uint16_t payload) {
                              EXPECT_EQ(to, destination);
                              payloads.push_back(payload);
                              auto outcome = answer(payload);
                              if (after_echo) {
                                  after_echo(payloads.size());
                              }
                              return outcome;
                          },
            [this](std::chrono::milliseconds pause) { pauses.push_back(pause); }};
    }

    MtuProbeIo io(FakePath path)
    {
        auto lost = std::make_shared<int>(path.lost_baselines);
        return io([path, lost](std::uint16_t payload) -> std::optional<EchoOutcome> {
            if (*lost > 0) {
                --*lost;
                return failure(EchoError::timeout);
            }
            if (payload + 28U <= path.mtu) {
                return reply();
            }
            return failure(path.oversize == Oversize::too_big ? EchoError::too_big : EchoError::timeout);
        });
    }

    // Echoes answered from a script, one entry per echo; nothing means "cannot be attempted".
    MtuProbeIo scripted(std::deque<std::optional<EchoOutcome>> script)
    {
        auto left = std::make_shared<std::deque<std::optional<EchoOutcome>>>(std::move(script));
        return io([left](std::uint16_t) {
            EXPECT_FALSE(left->empty());
            if (left->empty()) {
                return std::optional<EchoOutcome>();
            }
            auto next = left->front();
            left->pop_front();
            return next;
        });
    }

    std::vector<std::uint32_t> probe_sizes() const
    {
        std::vector<std::uint32_t> sizes;
        for (const auto& message : messages) {
            if (message["event"] == "probe") {
                sizes.push_back(message["size"].get<std::uint32_t>());
            }
        }
        return sizes;
    }
};

MtuReport searched(std::uint32_t path_mtu, bool exact, std::uint32_t probes, bool cancelled = false)
{
    MtuReport report;
    report.ip = "1.1.1.1";
    report.path_mtu = path_mtu;
    report.exact = exact;
    report.probes = probes;
    report.cancelled = cancelled;
    return report;
}

struct PathCase {
    const char* name;
    FakePath path;
    std::vector<std::uint32_t> sizes;
    MtuReport report;
};

TEST(MtuSearchTest, PathsOfKnownMtu)
{
    const PathCase cases[] = {
        {"standard", {1500}, {84, 1500}, searched(1500, true, 2)},
        {"jumbo", {9000}, {84, 1500}, searched(1500, true, 2)},
        {"pppoe", {1492}, {84, 1500, 792, 1146, 1323, 1411, 1455, 1477, 1488, 1494, 1491, 1492, 1493},
            searched(1492, true, 13)},
        {"pppoe, oversize dropped silently", {1492, Oversize::lost},
            {84, 1500, 792, 1146, 1323, 1411, 1455, 1477, 1488, 1494, 1491, 1492, 1493}, searched(1492, true, 13)},
        {"baseline lost once", {1500, Oversize::too_big, 1}, {84, 84, 1500}, searched(1500, true, 3)},
        {"nothing above the baseline passes", {84, Oversize::lost},
            {84, 1500, 792, 438, 261, 172, 128, 106, 95, 89, 86, 85}, searched(84, true, 12)},
    };
    for (const PathCase& test : cases) {
        SCOPED_TRACE(test.name);
        Recorder recorder;
        const MtuReport report = mtu_probe_loop(recorder.sink(), destination, recorder.io(test.path));
        EXPECT_EQ(report, test.report);
        EXPECT_EQ(recorder.probe_sizes(), test.sizes);
        ASSERT_FALSE(recorder.messages.empty());
        EXPECT_EQ(recorder.messages.front(), (json::Json{{"event", "started"}, {"ip", "1.1.1.1"}}));
        EXPECT_EQ(recorder.messages.back(), mtu_event_json(test.report));
        // A pause before every echo but the first.
        EXPECT_EQ(recorder.pauses.size(), recorder.payloads.size() - 1);
    }
}

TEST(MtuSearchTest, EveryMtuIsFoundExactlyWithinFifteenEchoes)
{
    for (const Oversize oversize : {Oversize::too_big, Oversize::lost}) {
        for (const int lost_baselines : {0, 1}) {
            for (std::uint32_t mtu = 84; mtu <= 1500; ++mtu) {
                Recorder recorder;
                const MtuReport report =
                    mtu_probe_loop(recorder.sink(), destination, recorder.io({mtu, oversize, lost_baselines}));
                ASSERT_EQ(report.path_mtu, mtu) << "mtu " << mtu;
                ASSERT_TRUE(report.exact) << "mtu " << mtu;
                ASSERT_LE(report.probes, kMostEchoes) << "mtu " << mtu;
                ASSERT_EQ(report.probes, recorder.payloads.size());
                // Probes are numbered 1, 2, 3, ... between "started" and "done".
                ASSERT_EQ(recorder.messages.size(), report.probes + 2);
                for (std::uint32_t n = 1; n <= report.probes; ++n) {
                    ASSERT_EQ(recorder.messages[n]["n"], n);
                }
            }
        }
    }
}

TEST(MtuSearchTest, EchoOutcomesMapToProbeResults)
{
    struct OutcomeCase {
        EchoOutcome outcome;
        MtuProbeResult result;
    };
    const OutcomeCase cases[] = {
        {reply(), MtuProbeResult::ok},
        // A router's "fragmentation needed", and our own interface refusing the size, alike.
        {EchoOutcome{.from = "10.255.0.1", .error = EchoError::too_big}, MtuProbeResult::too_big},
        {failure(EchoError::too_big), MtuProbeResult::too_big},
        {failure(EchoError::timeout), MtuProbeResult::lost},
        {EchoOutcome{.from = "198.18.0.1", .error = EchoError::unreachable}, MtuProbeResult::lost},
        {EchoOutcome{.from = "100.64.0.1", .error = EchoError::ttl_expired}, MtuProbeResult::lost},
        {failure(EchoError::send_failed), MtuProbeResult::lost},
    };
    for (const OutcomeCase& test : cases) {
        EXPECT_EQ(classify_mtu_echo(test.outcome), test.result);
    }

    Recorder recorder;
    std::uint32_t sent = 4;
    const auto answer =
        mtu_probe(recorder.sink(), recorder.scripted({failure(EchoError::unreachable)}), destination, 1000, sent);
    EXPECT_EQ(answer, MtuProbeAnswer::lost);
    EXPECT_EQ(sent, 5U);
    EXPECT_EQ(recorder.messages.back(),
        (json::Json{{"event", "probe"}, {"n", 5}, {"size", 1028}, {"result", "lost"}, {"hint", nullptr}}));
}

TEST(MtuSearchTest, BaselineFailures)
{
    struct BaselineCase {
        const char* name;
        std::deque<std::optional<EchoOutcome>> script;
        MtuReport report;
        std::vector<std::uint32_t> sizes;
    };
    const BaselineCase cases[] = {
        {"never answers", {failure(EchoError::timeout), failure(EchoError::timeout)},
            MtuReport::failed(MtuError::icmp_blocked, "1.1.1.1", 2), {84, 84}},
        {"unreachable twice", {failure(EchoError::unreachable), failure(EchoError::timeout)},
            MtuReport::failed(MtuError::icmp_blocked, "1.1.1.1", 2), {84, 84}},
        {"no echo possible", {std::nullopt}, MtuReport::failed(MtuError::unsupported, "1.1.1.1", 0), {}},
        {"echo gone on the retry", {failure(EchoError::timeout), std::nullopt},
            MtuReport::failed(MtuError::unsupported, "1.1.1.1", 1), {84}},
    };
    for (const BaselineCase& test : cases) {
        SCOPED_TRACE(test.name);
        Recorder recorder;
        const MtuReport report = mtu_probe_loop(recorder.sink(), destination, recorder.scripted(test.script));
        EXPECT_EQ(report, test.report);
        EXPECT_EQ(recorder.probe_sizes(), test.sizes);
        EXPECT_EQ(recorder.messages.back(), mtu_event_json(test.report));
        EXPECT_EQ(recorder.messages.back()["pathMtu"], nullptr);
        EXPECT_EQ(recorder.messages.back()["verdict"], nullptr);
    }
}

TEST(MtuSearchTest, EchoGoneDuringTheSearchKeepsTheBoundsFound)
{
    Recorder recorder;
    const MtuReport report = mtu_probe_loop(recorder.sink(), destination,
        recorder.scripted({reply(), failure(EchoError::too_big), reply(), std::nullopt}));
    // 1472 refused, 764 passed, then no echo for 1118: no error, the range stays open.
    EXPECT_EQ(report, searched(792, false, 3));
    EXPECT_EQ(recorder.probe_sizes(), (std::vector<std::uint32_t>{84, 1500, 792}));
}

TEST(MtuSearchTest, CancelStopsBeforeTheNextSearchEcho)
{
    Recorder recorder;
    recorder.after_echo = [&](std::size_t sent) {
        if (sent == 4) {
            recorder.cancel.cancel();
        }
    };
    const MtuReport report = mtu_probe_loop(recorder.sink(), destination, recorder.io(FakePath{1492}));
    // 84, 1500 (refused), 792 and 1146 passed; 1323 is never sent.
    EXPECT_EQ(report, searched(1146, false, 4, true));
    EXPECT_EQ(recorder.payloads.size(), 4U);
    EXPECT_EQ(recorder.pauses.size(), 3U);
}

TEST(MtuSearchTest, CancelDuringTheBaselineLetsItFinishThenStops)
{
    Recorder recorder;
    recorder.after_echo = [&](std::size_t) { recorder.cancel.cancel(); };
    const MtuReport report =
        mtu_probe_loop(recorder.sink(), destination, recorder.io(FakePath{1500, Oversize::too_big, 1}));
    EXPECT_EQ(report, searched(84, false, 2, true));
    EXPECT_EQ(recorder.probe_sizes(), (std::vector<std::uint32_t>{84, 84}));
}

TEST(MtuSearchTest, CancelAfterTheRangeClosedChangesNothing)
{
    Recorder recorder;
    recorder.after_echo = [&](std::size_t sent) {
        if (sent == 2) {
            recorder.cancel.cancel();
        }
    };
    const MtuReport report = mtu_probe_loop(recorder.sink(), destination, recorder.io(FakePath{1500}));
    EXPECT_EQ(report, searched(1500, true, 2));
}

TEST(MtuSearchTest, RefusedMessageStopsTheSearch)
{
    Recorder recorder;
    recorder.refuse = true;
    const MtuReport report = mtu_probe_loop(recorder.sink(), destination, recorder.io(FakePath{1500}));
    EXPECT_TRUE(recorder.cancel.is_cancelled());
    EXPECT_EQ(report, searched(84, false, 1, true));
    EXPECT_EQ(recorder.payloads.size(), 1U);
}

} // namespace
} // namespace vessa::mtu
