#include "core/longrun/session_store.hpp"

#include <algorithm>

#include "core/longrun/longrun_config.hpp"
#include "core/storage/transaction.hpp"

namespace vessa::longrun {

namespace {

using storage::ColumnType;

std::expected<void, std::string> run_with_id(storage::SqliteConnection& db, std::string_view sql, std::int64_t id)
{
    auto statement = db.prepare(sql);
    if (!statement) {
        return std::unexpected(std::move(statement.error()));
    }
    statement->bind(1, id);
    return statement->run();
}

// Stored JSON text read back with the keys of every object in ascending order; text that does
// not parse (or NULL) is null, never an error.
json::Json stored_json(const storage::Statement& row, int column)
{
    if (row.column_type(column) != ColumnType::text) {
        return nullptr;
    }
    json::SortedJson value = json::SortedJson::parse(row.column_text(column), nullptr, false);
    return value.is_discarded() ? json::Json(nullptr) : json::Json(value);
}

std::string unexpected_column(int column)
{
    return "unexpected type in column " + std::to_string(column);
}

} // namespace

std::expected<std::int64_t, std::string> insert_session(storage::LockedDatabase& history_db, const NewSession& session)
{
    auto db = history_db.lock();
    if (!db) {
        return std::unexpected(std::move(db.error()));
    }
    std::int64_t id = 0;
    {
        auto insert = (*db)->prepare(
            "INSERT INTO longrun_sessions (started_at_ms, interval_ms, duration_s, targets, meta) "
            "VALUES (?1, ?2, ?3, ?4, ?5)");
        if (!insert) {
            return std::unexpected(std::move(insert.error()));
        }
        insert->bind(1, session.started_at_ms)
            .bind(2, static_cast<std::int64_t>(session.interval_ms))
            .bind(3, static_cast<std::int64_t>(session.duration_s))
            .bind(4, std::string_view(session.targets))
            .bind(5, std::string_view(session.meta));
        if (auto done = insert->run(); !done) {
            return std::unexpected(std::move(done.error()));
        }
        id = (*db)->last_insert_rowid();
    }
    if (auto pruned = run_with_id(**db,
            "DELETE FROM longrun_samples WHERE session_id NOT IN "
            "(SELECT id FROM longrun_sessions ORDER BY id DESC LIMIT ?1)",
            kSessionsKept);
        !pruned) {
        return std::unexpected(std::move(pruned.error()));
    }
    if (auto pruned = run_with_id(**db,
            "DELETE FROM longrun_sessions WHERE id NOT IN (SELECT id FROM longrun_sessions ORDER BY id DESC LIMIT ?1)",
            kSessionsKept);
        !pruned) {
        return std::unexpected(std::move(pruned.error()));
    }
    return id;
}

std::expected<void, std::string> write_samples(storage::LockedDatabase& history_db, std::int64_t session_id,
    std::span<const LongRunSample> samples)
{
    auto db = history_db.lock();
    if (!db) {
        return std::unexpected(std::move(db.error()));
    }
    return storage::in_transaction(**db, [&](storage::SqliteConnection& connection) -> std::expected<void, std::string> {
        for (const auto& sample : samples) {
            // Taken from the connection's cache for each row: a statement goes back reset, ready
            // for new parameters.
            auto insert = connection.prepare(
                "INSERT INTO longrun_samples (session_id, ts_ms, target, latency_ms) VALUES (?1, ?2, ?3, ?4)");
            if (!insert) {
                return std::unexpected(std::move(insert.error()));
            }
            insert->bind(1, session_id).bind(2, sample.ts_ms).bind(3, std::string_view(sample.target));
            if (sample.latency_ms) {
                insert->bind(4, *sample.latency_ms);
            } else {
                insert->bind_null(4);
            }
            if (auto done = insert->run(); !done) {
                return done;
            }
        }
        return {};
    });
}

std::expected<void, std::string> end_session(storage::LockedDatabase& history_db, std::int64_t session_id,
    std::int64_t ended_at_ms)
{
    auto db = history_db.lock();
    if (!db) {
        return std::unexpected(std::move(db.error()));
    }
    auto update = (*db)->prepare("UPDATE longrun_sessions SET ended_at_ms = ?2 WHERE id = ?1 AND ended_at_ms IS NULL");
    if (!update) {
        return std::unexpected(std::move(update.error()));
    }
    update->bind(1, session_id).bind(2, ended_at_ms);
    return update->run();
}

std::expected<json::Json, std::string> list_sessions(storage::LockedDatabase& history_db,
    std::optional<std::int64_t> running)
{
    auto db = history_db.lock();
    if (!db) {
        return std::unexpected(std::move(db.error()));
    }
    auto query = (*db)->prepare(
        "SELECT s.id, s.started_at_ms, s.ended_at_ms, s.interval_ms, s.duration_s, s.targets, s.meta, s.summary,\n"
        "       (SELECT COUNT(*) FROM longrun_samples WHERE session_id = s.id)\n"
        "       FROM longrun_sessions s ORDER BY s.id DESC");
    if (!query) {
        return std::unexpected(std::move(query.error()));
    }
    json::Json sessions = json::Json::array();
    for (;;) {
        auto row = query->step();
        if (!row) {
            return std::unexpected(std::move(row.error()));
        }
        if (!*row) {
            return sessions;
        }
        for (const int column : {0, 1, 3, 4, 8}) {
            if (query->column_type(column) != ColumnType::integer) {
                return std::unexpected(unexpected_column(column));
            }
        }
        const ColumnType ended = query->column_type(2);
        if (ended != ColumnType::integer && ended != ColumnType::null) {
            return std::unexpected(unexpected_column(2));
        }
        const std::int64_t id = query->column_int64(0);
        // Keys in ascending order, as the page has always received them.
        json::Json record = json::Json::object();
        record["durationS"] = query->column_int64(4);
        record["endedAtMs"] = ended == ColumnType::null ? json::Json(nullptr) : json::Json(query->column_int64(2));
        record["id"] = id;
        record["intervalMs"] = query->column_int64(3);
        record["meta"] = stored_json(*query, 6);
        record["running"] = running == id;
        record["sampleCount"] = query->column_int64(8);
        record["startedAtMs"] = query->column_int64(1);
        record["summary"] = stored_json(*query, 7);
        record["targets"] = stored_json(*query, 5);
        sessions.push_back(std::move(record));
    }
}

std::expected<json::Json, std::string> sample_page(storage::LockedDatabase& history_db, std::int64_t session_id,
    std::int64_t after_id, std::uint32_t limit)
{
    auto db = history_db.lock();
    if (!db) {
        return std::unexpected(std::move(db.error()));
    }
    auto query = (*db)->prepare(
        "SELECT id, ts_ms, target, latency_ms FROM longrun_samples WHERE session_id = ?1 AND id > ?2 ORDER BY id LIMIT ?3");
    if (!query) {
        return std::unexpected(std::move(query.error()));
    }
    query->bind(1, session_id).bind(2, after_id).bind(3, static_cast<std::int64_t>(std::min(limit, kMaxSamplePage)));
    json::Json rows = json::Json::array();
    for (;;) {
        auto row = query->step();
        if (!row) {
            return std::unexpected(std::move(row.error()));
        }
        if (!*row) {
            return rows;
        }
        const ColumnType latency = query->column_type(3);
        if (query->column_type(0) != ColumnType::integer || query->column_type(1) != ColumnType::integer
            || query->column_type(2) != ColumnType::text
            || (latency != ColumnType::integer && latency != ColumnType::real && latency != ColumnType::null)) {
            return std::unexpected(std::string("unexpected column type in a sample row"));
        }
        json::Json sample = json::Json::array();
        sample.push_back(query->column_int64(0));
        sample.push_back(query->column_int64(1));
        sample.push_back(query->column_text(2));
        sample.push_back(latency == ColumnType::null ? json::Json(nullptr) : json::Json(query->column_double(3)));
        rows.push_back(std::move(sample));
    }
}

std::expected<void, std::string> set_summary(storage::LockedDatabase& history_db, std::int64_t session_id,
    const json::Json& summary)
{
    const std::string text = json::compact(summary);
    if (text.size() > kMaxSummaryBytes) {
        return std::unexpected("long-run summary of " + std::to_string(text.size()) + " bytes is larger than "
            + std::to_string(kMaxSummaryBytes) + " bytes");
    }
    auto db = history_db.lock();
    if (!db) {
        return std::unexpected(std::move(db.error()));
    }
    auto update = (*db)->prepare("UPDATE longrun_sessions SET summary = ?2 WHERE id = ?1");
    if (!update) {
        return std::unexpected(std::move(update.error()));
    }
    update->bind(1, session_id).bind(2, std::string_view(text));
    return update->run();
}

std::expected<void, std::string> delete_session(storage::LockedDatabase& history_db, std::int64_t session_id)
{
    auto db = history_db.lock();
    if (!db) {
        return std::unexpected(std::move(db.error()));
    }
    return storage::in_transaction(**db, [&](storage::SqliteConnection& connection) -> std::expected<void, std::string> {
        if (auto done = run_with_id(connection, "DELETE FROM longrun_samples WHERE session_id = ?1", session_id); !done) {
            return done;
        }
        return run_with_id(connection, "DELETE FROM longrun_sessions WHERE id = ?1", session_id);
    });
}

} // namespace vessa::longrun
