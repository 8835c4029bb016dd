#include "core/storage/locked_database.hpp"

#include <exception>

namespace vessa::storage {

LockedDatabase::Guard::Guard(LockedDatabase& owner)
    : owner_(&owner), exceptions_at_start_(std::uncaught_exceptions())
{
}

LockedDatabase::Guard::Guard(Guard&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)),
      exceptions_at_start_(other.exceptions_at_start_),
      failed_(other.failed_)
{
}

LockedDatabase::Guard::~Guard()
{
    if (owner_ == nullptr) {
        return;
    }
    if (failed_ || std::uncaught_exceptions() > exceptions_at_start_) {
        owner_->poisoned_ = true;
    }
    owner_->mutex_.unlock();
}

LockedDatabase::LockedDatabase(SqliteConnection connection, std::string_view poisoned_text)
    : connection_(std::move(connection)), poisoned_text_(poisoned_text)
{
}

std::expected<LockedDatabase::Guard, std::string> LockedDatabase::lock()
{
    mutex_.lock();
    if (poisoned_) {
        mutex_.unlock();
        return std::unexpected(poisoned_text_);
    }
    return Guard(*this);
}

bool LockedDatabase::poisoned() const
{
    std::lock_guard lock(mutex_);
    return poisoned_;
}

} // namespace vessa::storage
