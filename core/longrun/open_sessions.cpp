#include "core/longrun/open_sessions.hpp"

namespace vessa::longrun {

std::expected<std::int64_t, std::string> close_open_longrun_sessions(storage::LockedDatabase& history_db)
{
    auto db = history_db.lock();
    if (!db) {
        return std::unexpected(std::move(db.error()));
    }
    auto update = (*db)->prepare(
        "UPDATE longrun_sessions SET ended_at_ms = COALESCE("
        "(SELECT MAX(ts_ms) FROM longrun_samples WHERE longrun_samples.session_id = longrun_sessions.id), "
        "started_at_ms) WHERE ended_at_ms IS NULL");
    if (!update) {
        return std::unexpected(std::move(update.error()));
    }
    if (auto done = update->run(); !done) {
        return std::unexpected(std::move(done.error()));
    }
    return (*db)->changes();
}

} // namespace vessa::longrun
