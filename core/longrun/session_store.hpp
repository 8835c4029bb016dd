// The statements on the two long-run tables of history.sqlite: sessions (one row per test) and
// samples (one row per measurement). Every function takes the history database's lock for its
// statements and answers the lock's or the library's text on failure.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "core/json/json.hpp"
#include "core/longrun/running_test.hpp"
#include "core/storage/locked_database.hpp"

namespace vessa::longrun {

// The most rows one sample page answers, whatever limit is asked: the page asks 20,000 at a time.
inline constexpr std::uint32_t kMaxSamplePage = 50'000;
// The largest summary text stored.
inline constexpr std::size_t kMaxSummaryBytes = 1 << 20;

struct NewSession {
    std::int64_t started_at_ms = 0;
    std::uint64_t interval_ms = 0;
    std::uint64_t duration_s = 0;
    std::string targets;  // JSON array text
    std::string meta;     // JSON text
};

// Inserts the session row, then keeps only the newest 20 sessions and their samples. The new id;
// when a prune fails the row stays and the error is answered.
std::expected<std::int64_t, std::string> insert_session(storage::LockedDatabase& history_db, const NewSession& session);

// Writes the samples in one transaction (all or none), in order.
std::expected<void, std::string> write_samples(storage::LockedDatabase& history_db, std::int64_t session_id,
    std::span<const LongRunSample> samples);

// Sets the end time of a session that has none.
std::expected<void, std::string> end_session(storage::LockedDatabase& history_db, std::int64_t session_id,
    std::int64_t ended_at_ms);

// Every session, newest first, as the records longrun_sessions answers; `running` marks the one
// with the given id.
std::expected<json::Json, std::string> list_sessions(storage::LockedDatabase& history_db,
    std::optional<std::int64_t> running);

// Samples of the session with an id above `after_id`, ascending, at most min(limit, 50,000):
// each [id, ts_ms, target, latency_ms or null].
std::expected<json::Json, std::string> sample_page(storage::LockedDatabase& history_db, std::int64_t session_id,
    std::int64_t after_id, std::uint32_t limit);

// Stores the summary's compact text (refused above 1 MiB); an unknown id changes nothing.
std::expected<void, std::string> set_summary(storage::LockedDatabase& history_db, std::int64_t session_id,
    const json::Json& summary);

// Deletes the session's samples and its row together.
std::expected<void, std::string> delete_session(storage::LockedDatabase& history_db, std::int64_t session_id);

} // namespace vessa::longrun
