// Long-run sessions that a previous process left open (it ended while a test ran) are closed at
// start, so that no session looks as if it were still recording.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "core/storage/locked_database.hpp"

namespace vessa::longrun {

// Gives every session without an end time the time of its last sample, or its start time when
// it has none. Result: the number of sessions closed, the lock's poisoned text, or the database
// library's text.
std::expected<std::int64_t, std::string> close_open_longrun_sessions(storage::LockedDatabase& history_db);

} // namespace vessa::longrun
