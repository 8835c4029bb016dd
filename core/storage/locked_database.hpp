// A database connection behind its own blocking lock. Hold the guard only for the statements of
// one job, never across a suspension point.
//
// A std::mutex forgets that its holder failed, but a holder that failed in the middle of a write
// may have left the connection's data half changed. So a guard released by a failure (an
// exception unwinding through it) poisons the lock, and every later user gets the fixed text
// instead of touching the connection.
#pragma once

#include <expected>
#include <mutex>
#include <string>
#include <string_view>

#include "core/storage/sqlite.hpp"

namespace vessa::storage {

inline constexpr std::string_view kHistoryDbPoisoned = "history db lock poisoned";
inline constexpr std::string_view kGameDbPoisoned = "game server db lock poisoned";

class LockedDatabase {
public:
    class Guard {
    public:
        Guard(Guard&& other) noexcept;
        Guard& operator=(Guard&&) = delete;
        ~Guard();

        SqliteConnection& operator*() const { return owner_->connection_; }
        SqliteConnection* operator->() const { return &owner_->connection_; }

        // Marks the lock poisoned on release: the holder failed part-way through a change.
        void poison() { failed_ = true; }

    private:
        friend class LockedDatabase;
        explicit Guard(LockedDatabase& owner);

        LockedDatabase* owner_;
        int exceptions_at_start_;
        bool failed_ = false;
    };

    LockedDatabase(SqliteConnection connection, std::string_view poisoned_text);
    LockedDatabase(const LockedDatabase&) = delete;
    LockedDatabase& operator=(const LockedDatabase&) = delete;

    // Waits for the lock; fails with the poisoned text when an earlier holder failed.
    std::expected<Guard, std::string> lock();

    bool poisoned() const;

private:
    SqliteConnection connection_;
    std::string poisoned_text_;
    mutable std::mutex mutex_;
    bool poisoned_ = false;  // guarded by mutex_
};

} // namespace vessa::storage
