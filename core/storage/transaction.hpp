// One transaction around a group of statements, so that they take effect together or not at all.
#pragma once

#include <expected>
#include <string>
#include <type_traits>

#include "core/storage/sqlite.hpp"

namespace vessa::storage {

// Runs `work(db)` between BEGIN and COMMIT. When `work` fails (returns an error) or the commit
// fails, the transaction is rolled back and the first error is returned.
template <class Work>
std::expected<void, std::string> in_transaction(SqliteConnection& db, Work&& work)
{
    if (auto begun = db.execute_script("BEGIN"); !begun) {
        return begun;
    }
    std::expected<void, std::string> outcome = work(db);
    if (outcome) {
        outcome = db.execute_script("COMMIT");
    }
    if (!outcome) {
        (void)db.execute_script("ROLLBACK");
    }
    return outcome;
}

} // namespace vessa::storage
