// The commands on what the monitor keeps: the target list, the active target, a target's samples
// over a range and that range's score, and the incident log.
#pragma once

#include <cstddef>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/common/error.hpp"
#include "core/json/decode.hpp"
#include "core/json/json.hpp"
#include "core/monitor/vessa_score.hpp"
#include "core/settings/app_settings.hpp"
#include "core/state/target_history.hpp"

namespace vessa::state {
struct EngineState;
}

namespace vessa::monitor {

// How far back a history read goes: "1m", "5m", "1h" or "24h"; any other text is refused when
// the argument is read.
struct HistoryRange {
    std::uint64_t seconds = 60;

    static json::Decoded<HistoryRange> from_json(const json::Json& value);
    friend bool operator==(const HistoryRange&, const HistoryRange&) = default;
};

// One sample as get_history returns it: {"timestampMs", "latencyMs" (null when unanswered)}.
struct HistoryPoint {
    std::uint64_t timestamp_ms = 0;
    std::optional<double> latency_ms;

    json::Json to_json() const;
    friend bool operator==(const HistoryPoint&, const HistoryPoint&) = default;
};

// The samples of `target_id` at or after now_ms − the range (0 when that is before the epoch),
// oldest first; unknown_target when the id has no history (exact, case-sensitive match).
boost::asio::awaitable<Result<std::vector<state::Sample>>> samples_in_range(state::EngineState& engine,
    std::string target_id, HistoryRange range, std::uint64_t now_ms);

boost::asio::awaitable<Result<std::vector<HistoryPoint>>> history_at(state::EngineState& engine,
    std::string target_id, HistoryRange range, std::uint64_t now_ms);
boost::asio::awaitable<Result<VessaScore>> range_score_at(state::EngineState& engine,
    std::string target_id, HistoryRange range, std::uint64_t now_ms);

// The command bodies.
boost::asio::awaitable<std::vector<settings::ServiceTarget>> get_service_targets(
    std::shared_ptr<state::EngineState> engine);
boost::asio::awaitable<std::nullptr_t> set_active_target(std::shared_ptr<state::EngineState> engine,
    std::string target_id);
boost::asio::awaitable<Result<std::vector<HistoryPoint>>> get_history(std::shared_ptr<state::EngineState> engine,
    std::string target_id, HistoryRange range);
boost::asio::awaitable<Result<VessaScore>> get_range_score(std::shared_ptr<state::EngineState> engine,
    std::string target_id, HistoryRange range);
boost::asio::awaitable<json::Json> get_incidents(std::shared_ptr<state::EngineState> engine);
boost::asio::awaitable<std::nullptr_t> clear_incidents(std::shared_ptr<state::EngineState> engine);
boost::asio::awaitable<std::expected<std::string, std::string>> incidents_to_csv(
    std::shared_ptr<state::EngineState> engine);

} // namespace vessa::monitor
