// The writer of `tool_runs` in history.sqlite: one row per finished tool run, keeping the newest
// 500 rows of each tool.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/json.hpp"
#include "core/storage/locked_database.hpp"

namespace vessa {

inline constexpr std::int64_t kToolRunsKept = 500;

struct ToolRunRow {
    std::string tool;
    std::string host;
    std::optional<std::string> resolved_ip;
    std::uint64_t started_at_ms = 0;
    std::uint64_t finished_at_ms = 0;
    bool cancelled = false;
};

// Inserts the row with `result` as compact JSON, then drops the tool's rows beyond the newest
// 500. The insert and the prune happen under one hold of the database lock.
std::expected<void, std::string> save_tool_run(storage::LockedDatabase& db, const ToolRunRow& row,
    const json::SortedJson& result);

} // namespace vessa
