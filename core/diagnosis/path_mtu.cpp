// The mtu check's search: don't-fragment echoes of chosen sizes to the first test address that
// answers, halving the range between the largest payload that passed and the smallest that did not.
#include "core/common/address.hpp"
#include "core/diagnosis/measure_connection.hpp"
#include "core/mtu/mtu_search.hpp"

namespace vessa::diagnosis {

namespace path_mtu_detail {

using mtu::MtuProbeResult;

using mtu::kBaselinePayload;
// Tries of one size before its silence counts: more once echoes that should pass were lost.
constexpr int kTriesOnCleanPath = 2;
constexpr int kTriesOnLossyPath = 3;
// Small echoes that must all answer after a size went silent.
constexpr int kSmallEchoesAfterSilence = 4;

// Judges payload sizes against one address and remembers what the answers say about the path.
class SizeJudge {
public:
    SizeJudge(const MtuEcho& echo, bool loss_seen) : echo_(echo), loss_seen_(loss_seen) {}

    // True when an echo of this size came back; false when the path refused it as too big, or
    // when it stayed silent on every try. Once loss has been seen the search's answer cannot rest
    // on silence anyway, so no small echoes are spent on confirming it.
    bool fits(std::uint16_t payload)
    {
        const auto answer = answer_within(payload);
        if (answer != MtuProbeResult::lost) {
            return answer == MtuProbeResult::ok;
        }
        // Silence alone: a black hole swallowing the size, or loss. The size only counts as too
        // big when small echoes still get through right after, every one of them: on a path that
        // loses echoes a run of answers is unlikely, and one lost small echo marks the loss.
        judged_from_silence_ = true;
        for (int confirmation = 0; confirmation < kSmallEchoesAfterSilence && !loss_seen_; ++confirmation) {
            if (echo_(kBaselinePayload) != MtuProbeResult::ok) {
                loss_seen_ = true;
            }
        }
        return false;
    }

    // The search's answer stands unless some size was judged from silence on a path that also
    // lost echoes of sizes that pass: then that silence may have been loss.
    bool trustworthy() const { return !(judged_from_silence_ && loss_seen_); }

private:
    // Tries the size until something other than silence comes back, or the tries run out.
    MtuProbeResult answer_within(std::uint16_t payload)
    {
        const int tries = loss_seen_ ? kTriesOnLossyPath : kTriesOnCleanPath;
        for (int attempt = 0; attempt < tries; ++attempt) {
            const auto answer = echo_(payload);
            if (answer == MtuProbeResult::ok) {
                loss_seen_ = loss_seen_ || attempt > 0;
            }
            if (answer != MtuProbeResult::lost) {
                return answer;
            }
        }
        return MtuProbeResult::lost;
    }

    const MtuEcho& echo_;
    bool loss_seen_ = false;
    bool judged_from_silence_ = false;
};

} // namespace path_mtu_detail

std::optional<std::uint32_t> path_mtu_from(const MtuEcho& echo, bool echoes_lost_before)
{
    path_mtu_detail::SizeJudge judge(echo, echoes_lost_before);
    std::uint32_t found = 0;
    if (judge.fits(1472)) {
        found = 1500;
    } else if (!judge.fits(548)) {
        found = 576;
    } else {
        std::uint16_t low = 548;
        std::uint16_t high = 1472;
        while (high - low > 1) {
            const auto middle = static_cast<std::uint16_t>((low + high) / 2);
            if (judge.fits(middle)) {
                low = middle;
            } else {
                high = middle;
            }
        }
        found = low + 28u;
    }
    if (!judge.trustworthy()) {
        return std::nullopt;
    }
    return found;
}

std::optional<MtuResult> path_mtu_probe(const std::function<mtu::MtuProbeResult(Ipv4Address, std::uint16_t)>& echo)
{
    for (const char* text : {"1.1.1.1", "8.8.8.8", "9.9.9.9"}) {
        const auto destination = parse_ip(text)->to_v4();
        const MtuEcho to_destination = [&](std::uint16_t payload) { return echo(destination, payload); };
        // One lost baseline echo is not yet a silent address.
        for (int attempt = 0; attempt < path_mtu_detail::kTriesOnCleanPath; ++attempt) {
            if (to_destination(mtu::kBaselinePayload) == mtu::MtuProbeResult::ok) {
                const auto bytes = path_mtu_from(to_destination, attempt > 0);
                if (!bytes) {
                    return std::nullopt;
                }
                return MtuResult{.bytes = *bytes};
            }
        }
    }
    return MtuResult{.reason = CheckReason::no_ping};
}

std::optional<MtuResult> path_mtu_probe()
{
    const auto io = mtu::system_mtu_probe_io();
    return path_mtu_probe([&](Ipv4Address destination, std::uint16_t payload) {
        // An echo that cannot even be sent answers nothing, like a lost one.
        const auto outcome = io.echo(destination, payload);
        return outcome ? mtu::classify_mtu_echo(*outcome) : mtu::MtuProbeResult::lost;
    });
}

} // namespace vessa::diagnosis
