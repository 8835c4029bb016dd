// Reading and clearing the tool-run history (`tool_runs` in history.sqlite), and its CSV export.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/json/json.hpp"
#include "core/storage/locked_database.hpp"

namespace vessa {
namespace state {
struct EngineState;
}

inline constexpr std::uint32_t kToolHistoryDefaultLimit = 50;

// One stored run, as get_tool_history answers it.
struct ToolHistoryEntry {
    std::int64_t id = 0;
    std::string tool;
    std::string host;
    std::optional<std::string> resolved_ip;
    std::int64_t started_at_ms = 0;
    std::int64_t finished_at_ms = 0;
    bool cancelled = false;
    json::Json summary;  // the stored text parsed; null when it is not JSON

    // id, tool, host, resolvedIp (null when absent), startedAtMs, finishedAtMs, cancelled, summary.
    json::Json to_json() const;
};

// The newest `limit` rows, of `tool` only when given, newest first. A column of an unexpected
// type fails the whole read with a text; so does the database.
std::expected<std::vector<ToolHistoryEntry>, std::string> read_tool_history(storage::LockedDatabase& history_db,
    const std::optional<std::string>& tool, std::int64_t limit);

// The CSV text of `newest_first` listed oldest first, under the header line.
std::string tool_history_csv(std::span<const ToolHistoryEntry> newest_first);

// get_tool_history: `limit` 50 when absent or null; no upper bound.
std::expected<json::Json, std::string> get_tool_history(std::shared_ptr<state::EngineState> state,
    std::optional<std::string> tool, std::optional<std::uint32_t> limit);

// clear_tool_history: the tool's rows, or every row when no tool is given.
std::expected<void, std::string> clear_tool_history(std::shared_ptr<state::EngineState> state,
    std::optional<std::string> tool);

// history_csv: the whole table as CSV, built on the blocking pool.
boost::asio::awaitable<std::expected<std::string, std::string>> history_csv(std::shared_ptr<state::EngineState> state);

} // namespace vessa
