#include "core/toolruns/tool_history.hpp"

#include <limits>

#include "core/common/csv.hpp"
#include "core/runtime/blocking.hpp"
#include "core/state/engine_state.hpp"

namespace vessa {

json::Json ToolHistoryEntry::to_json() const
{
    json::Json out = json::Json::object();
    out["id"] = id;
    out["tool"] = tool;
    out["host"] = host;
    json::put_nullable(out, "resolvedIp", resolved_ip);
    out["startedAtMs"] = started_at_ms;
    out["finishedAtMs"] = finished_at_ms;
    out["cancelled"] = cancelled;
    out["summary"] = summary;
    return out;
}

namespace {

constexpr std::string_view kSelectColumns =
    "SELECT id, tool, host, resolved_ip, started_at_ms, finished_at_ms, cancelled, summary ";

std::string wrong_type(int column, std::string_view expected)
{
    return "column " + std::to_string(column) + ": expected " + std::string(expected);
}

// One result row; a column of another type than the table declares is an error.
std::expected<ToolHistoryEntry, std::string> read_tool_run_row(const storage::Statement& row)
{
    using storage::ColumnType;
    for (const int column : {0, 4, 5, 6}) {
        if (row.column_type(column) != ColumnType::integer) {
            return std::unexpected(wrong_type(column, "an integer"));
        }
    }
    for (const int column : {1, 2, 7}) {
        if (row.column_type(column) != ColumnType::text) {
            return std::unexpected(wrong_type(column, "text"));
        }
    }
    const ColumnType resolved = row.column_type(3);
    if (resolved != ColumnType::text && resolved != ColumnType::null) {
        return std::unexpected(wrong_type(3, "text or NULL"));
    }
    ToolHistoryEntry entry;
    entry.id = row.column_int64(0);
    entry.tool = row.column_text(1);
    entry.host = row.column_text(2);
    if (resolved == ColumnType::text) {
        entry.resolved_ip = row.column_text(3);
    }
    entry.started_at_ms = row.column_int64(4);
    entry.finished_at_ms = row.column_int64(5);
    entry.cancelled = row.column_int64(6) != 0;
    entry.summary = json::Json::parse(row.column_text(7), nullptr, false);
    if (entry.summary.is_discarded()) {
        entry.summary = nullptr;
    }
    return entry;
}

} // namespace

std::expected<std::vector<ToolHistoryEntry>, std::string> read_tool_history(storage::LockedDatabase& history_db,
    const std::optional<std::string>& tool, std::int64_t limit)
{
    auto db = history_db.lock();
    if (!db) {
        return std::unexpected(std::move(db.error()));
    }
    auto query = tool ? (*db)->prepare(std::string(kSelectColumns) + "FROM tool_runs WHERE tool = ?1 ORDER BY id DESC LIMIT ?2")
                      : (*db)->prepare(std::string(kSelectColumns) + "FROM tool_runs ORDER BY id DESC LIMIT ?1");
    if (!query) {
        return std::unexpected(std::move(query.error()));
    }
    if (tool) {
        query->bind(1, std::string_view(*tool)).bind(2, limit);
    } else {
        query->bind(1, limit);
    }
    std::vector<ToolHistoryEntry> entries;
    for (;;) {
        auto row = query->step();
        if (!row) {
            return std::unexpected(std::move(row.error()));
        }
        if (!*row) {
            return entries;
        }
        auto entry = read_tool_run_row(*query);
        if (!entry) {
            return std::unexpected(std::move(entry.error()));
        }
        entries.push_back(std::move(*entry));
    }
}

std::string tool_history_csv(std::span<const ToolHistoryEntry> newest_first)
{
    std::string text = "started_at,finished_at,tool,host,resolved_ip,cancelled,summary\n";
    for (auto it = newest_first.rbegin(); it != newest_first.rend(); ++it) {
        text += csv_field(utc_timestamp_ms(it->started_at_ms));
        text += ',';
        text += csv_field(utc_timestamp_ms(it->finished_at_ms));
        text += ',';
        text += csv_field(it->tool);
        text += ',';
        text += csv_field(it->host);
        text += ',';
        text += csv_field(it->resolved_ip.value_or(""));
        text += ',';
        text += it->cancelled ? "1" : "0";
        text += ',';
        text += csv_field(json::compact(json::sorted(it->summary)));
        text += '\n';
    }
    return text;
}

std::expected<json::Json, std::string> get_tool_history(std::shared_ptr<state::EngineState> state,
    std::optional<std::string> tool, std::optional<std::uint32_t> limit)
{
    auto entries = read_tool_history(*state->history_db, tool, limit.value_or(kToolHistoryDefaultLimit));
    if (!entries) {
        return std::unexpected(std::move(entries.error()));
    }
    json::Json list = json::Json::array();
    for (const auto& entry : *entries) {
        list.push_back(entry.to_json());
    }
    return list;
}

std::expected<void, std::string> clear_tool_history(std::shared_ptr<state::EngineState> state,
    std::optional<std::string> tool)
{
    auto db = state->history_db->lock();
    if (!db) {
        return std::unexpected(std::move(db.error()));
    }
    auto remove = tool ? (*db)->prepare("DELETE FROM tool_runs WHERE tool = ?1") : (*db)->prepare("DELETE FROM tool_runs");
    if (!remove) {
        return std::unexpected(std::move(remove.error()));
    }
    if (tool) {
        remove->bind(1, std::string_view(*tool));
    }
    return remove->run();
}

boost::asio::awaitable<std::expected<std::string, std::string>> history_csv(std::shared_ptr<state::EngineState> state)
{
    auto build = [state]() -> std::expected<std::string, std::string> {
        auto entries = read_tool_history(*state->history_db, std::nullopt, std::numeric_limits<std::uint32_t>::max());
        if (!entries) {
            return std::unexpected(std::move(entries.error()));
        }
        return tool_history_csv(*entries);
    };
    co_return co_await run_blocking(std::move(build));
}

} // namespace vessa
