#include "core/toolruns/save_tool_run.hpp"

namespace vessa {

std::expected<void, std::string> save_tool_run(storage::LockedDatabase& db, const ToolRunRow& row,
    const json::SortedJson& result)
{
    auto guard = db.lock();
    if (!guard) {
        return std::unexpected(guard.error());
    }
    const std::string summary = json::compact(result);
    auto insert = (*guard)->prepare(
        "INSERT INTO tool_runs (tool, host, resolved_ip, started_at_ms, finished_at_ms, cancelled, summary)\n"
        "         VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    if (!insert) {
        return std::unexpected(insert.error());
    }
    insert->bind(1, std::string_view(row.tool)).bind(2, std::string_view(row.host));
    if (row.resolved_ip) {
        insert->bind(3, std::string_view(*row.resolved_ip));
    } else {
        insert->bind_null(3);
    }
    insert->bind(4, static_cast<std::int64_t>(row.started_at_ms))
        .bind(5, static_cast<std::int64_t>(row.finished_at_ms))
        .bind(6, std::int64_t{row.cancelled ? 1 : 0})
        .bind(7, std::string_view(summary));
    if (auto done = insert->run(); !done) {
        return std::unexpected(done.error());
    }
    auto prune = (*guard)->prepare(
        "DELETE FROM tool_runs WHERE tool = ?1 AND id NOT IN (\n"
        "             SELECT id FROM tool_runs WHERE tool = ?1 ORDER BY id DESC LIMIT ?2\n"
        "         )");
    if (!prune) {
        return std::unexpected(prune.error());
    }
    prune->bind(1, std::string_view(row.tool)).bind(2, kToolRunsKept);
    if (auto done = prune->run(); !done) {
        return std::unexpected(done.error());
    }
    return {};
}

} // namespace vessa
