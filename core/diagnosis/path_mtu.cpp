// The mtu check's search: don't-fragment echoes of chosen sizes to the first test address that
// answers, halving the range between the largest payload that passed and the smallest that did not.
#include <cmath>
#include <optional>
#include <vector>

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
// The most tries one size gets on a path that loses echoes.
constexpr int kMostTriesOnLossyPath = 6;
// Small echoes that must all answer after a size went silent.
constexpr int kSmallEchoesAfterSilence = 4;
// On a lossy path, a size's silence counts as "too big" only when that many losses in a row
// would happen by chance less often than this.
constexpr double kChanceOfSilenceByLoss = 0.001;

// Judges payload sizes against one address and remembers what the answers say about the path.
class SizeJudge {
public:
    // `loss_seen`: the baseline echo that answered had to be sent again.
    SizeJudge(const MtuEcho& echo, bool loss_seen) : echo_(echo), sent_(loss_seen ? 2 : 1), lost_(loss_seen ? 1 : 0) {}

    // True when an echo of this size came back; false when the path refused it as too big, or
    // when it stayed silent on every try.
    bool fits(std::uint16_t payload)
    {
        int tries = 0;
        const int first = loss_seen() ? kTriesOnLossyPath : kTriesOnCleanPath;
        while (tries < first) {
            if (const auto answer = try_size(payload, tries)) {
                return *answer;
            }
        }
        // Silence alone: a black hole swallowing the size, or loss. On a path that has lost
        // nothing, the size counts as too big when small echoes still get through right after,
        // every one of them; one lost small echo marks the path as lossy.
        for (int confirmation = 0; confirmation < kSmallEchoesAfterSilence && !loss_seen(); ++confirmation) {
            small_echo();
        }
        // On a lossy path the size is tried again, with a small echo between tries to keep
        // measuring the loss, until its silence is too long to be loss.
        while (loss_seen() && !beyond_loss(tries) && tries < kMostTriesOnLossyPath) {
            if (const auto answer = try_size(payload, tries)) {
                return *answer;
            }
            small_echo();
        }
        silent_.push_back({payload, tries});
        return false;
    }

    // The search's answer stands unless a size judged from silence may have been lost instead.
    // Sizes judged before the path showed any loss are tried again now, as a lossy path needs;
    // one that answers, or stays silent no longer than loss explains, leaves the answer unknown.
    bool trustworthy()
    {
        if (!loss_seen()) {
            return true;
        }
        for (auto& [payload, tries] : silent_) {
            bool refused = false;
            while (!refused && !beyond_loss(tries) && tries < kMostTriesOnLossyPath) {
                if (const auto answer = try_size(payload, tries)) {
                    if (*answer) {
                        return false;
                    }
                    refused = true;
                } else {
                    small_echo();
                }
            }
            if (!refused && !beyond_loss(tries)) {
                return false;
            }
        }
        return true;
    }

private:
    struct SilentSize {
        std::uint16_t payload = 0;
        int tries = 0;
    };

    // One echo of the size: true when it came back (its earlier silent tries were loss), false
    // when refused as too big, nothing when it was silent.
    std::optional<bool> try_size(std::uint16_t payload, int& tries)
    {
        const auto answer = echo_(payload);
        ++tries;
        if (answer == MtuProbeResult::ok) {
            note_answered(tries - 1);
            return true;
        }
        if (answer == MtuProbeResult::too_big) {
            return false;
        }
        return std::nullopt;
    }

    void small_echo()
    {
        ++sent_;
        if (echo_(kBaselinePayload) != MtuProbeResult::ok) {
            ++lost_;
        }
    }

    // A size that fits answered after `lost` silent tries.
    void note_answered(int lost)
    {
        sent_ += lost + 1;
        lost_ += lost;
    }

    bool loss_seen() const { return lost_ > 0; }

    // Whether `tries` silent echoes in a row are beyond what the loss seen so far explains. The
    // rate is taken on the high side (as if two more echoes were lost and one more answered), so
    // a short run of lucky answers does not make silence look telling.
    bool beyond_loss(int tries) const
    {
        const double loss = (static_cast<double>(lost_) + 2.0) / (static_cast<double>(sent_) + 3.0);
        return std::pow(loss, tries) <= kChanceOfSilenceByLoss;
    }

    const MtuEcho& echo_;
    int sent_ = 0; // echoes of sizes known to pass
    int lost_ = 0; // of those, lost
    std::vector<SilentSize> silent_;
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
