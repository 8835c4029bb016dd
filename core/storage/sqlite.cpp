#include "core/storage/sqlite.hpp"

#include <algorithm>
#include <list>

#include <sqlite3.h>

namespace vessa::storage {

// Statements not currently borrowed, most recently returned first.
class StatementCache {
public:
    explicit StatementCache(std::size_t capacity) : capacity_(capacity) {}
    ~StatementCache() { clear(); }
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    sqlite3_stmt* take(std::string_view sql)
    {
        const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.sql == sql; });
        if (it == entries_.end()) {
            return nullptr;
        }
        sqlite3_stmt* statement = it->statement;
        entries_.erase(it);
        return statement;
    }

    void give_back(std::string sql, sqlite3_stmt* statement)
    {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        entries_.push_front(Entry{std::move(sql), statement});
        while (entries_.size() > capacity_) {
            sqlite3_finalize(entries_.back().statement);
            entries_.pop_back();
        }
    }

    void clear()
    {
        for (auto& entry : entries_) {
            sqlite3_finalize(entry.statement);
        }
        entries_.clear();
    }

private:
    struct Entry {
        std::string sql;
        sqlite3_stmt* statement;
    };
    std::size_t capacity_;
    std::list<Entry> entries_;
};

Statement::Statement(sqlite3_stmt* statement, StatementCache* cache, std::string sql)
    : statement_(statement), cache_(cache), sql_(std::move(sql))
{
}

Statement::Statement(Statement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)),
      cache_(other.cache_),
      sql_(std::move(other.sql_)),
      bind_error_(std::move(other.bind_error_))
{
}

Statement::~Statement()
{
    if (statement_ == nullptr) {
        return;
    }
    if (cache_ != nullptr) {
        cache_->give_back(std::move(sql_), statement_);
    } else {
        sqlite3_finalize(statement_);
    }
}

namespace {

std::string connection_error(sqlite3_stmt* statement)
{
    return sqlite3_errmsg(sqlite3_db_handle(statement));
}

} // namespace

Statement& Statement::bind(int index, std::int64_t value)
{
    if (sqlite3_bind_int64(statement_, index, value) != SQLITE_OK && bind_error_.empty()) {
        bind_error_ = connection_error(statement_);
    }
    return *this;
}

Statement& Statement::bind(int index, double value)
{
    if (sqlite3_bind_double(statement_, index, value) != SQLITE_OK && bind_error_.empty()) {
        bind_error_ = connection_error(statement_);
    }
    return *this;
}

Statement& Statement::bind(int index, std::string_view text)
{
    if (sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK
        && bind_error_.empty()) {
        bind_error_ = connection_error(statement_);
    }
    return *this;
}

Statement& Statement::bind_null(int index)
{
    if (sqlite3_bind_null(statement_, index) != SQLITE_OK && bind_error_.empty()) {
        bind_error_ = connection_error(statement_);
    }
    return *this;
}

std::expected<bool, std::string> Statement::step()
{
    if (!bind_error_.empty()) {
        return std::unexpected(bind_error_);
    }
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW) {
        return true;
    }
    if (result == SQLITE_DONE) {
        return false;
    }
    return std::unexpected(connection_error(statement_));
}

std::expected<void, std::string> Statement::run()
{
    for (;;) {
        auto row = step();
        if (!row) {
            return std::unexpected(std::move(row.error()));
        }
        if (!*row) {
            return {};
        }
    }
}

std::int64_t Statement::column_int64(int index) const
{
    return sqlite3_column_int64(statement_, index);
}

double Statement::column_double(int index) const
{
    return sqlite3_column_double(statement_, index);
}

std::string Statement::column_text(int index) const
{
    const auto* text = sqlite3_column_text(statement_, index);
    const int size = sqlite3_column_bytes(statement_, index);
    return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
}

bool Statement::column_is_null(int index) const
{
    return sqlite3_column_type(statement_, index) == SQLITE_NULL;
}

ColumnType Statement::column_type(int index) const
{
    switch (sqlite3_column_type(statement_, index)) {
    case SQLITE_INTEGER:
        return ColumnType::integer;
    case SQLITE_FLOAT:
        return ColumnType::real;
    case SQLITE_TEXT:
        return ColumnType::text;
    case SQLITE_BLOB:
        return ColumnType::blob;
    default:
        return ColumnType::null;
    }
}

SqliteConnection::SqliteConnection(sqlite3* db) : db_(db), cache_(std::make_unique<StatementCache>(kCacheSize)) {}

SqliteConnection::SqliteConnection(SqliteConnection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), cache_(std::move(other.cache_))
{
}

SqliteConnection& SqliteConnection::operator=(SqliteConnection&& other) noexcept
{
    if (this != &other) {
        close();
        db_ = std::exchange(other.db_, nullptr);
        cache_ = std::move(other.cache_);
    }
    return *this;
}

SqliteConnection::~SqliteConnection()
{
    close();
}

void SqliteConnection::close()
{
    if (cache_) {
        cache_->clear();
    }
    if (db_ != nullptr) {
        // close_v2 waits for any statement still borrowed before it really closes.
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

std::expected<SqliteConnection, std::string> SqliteConnection::open(const std::filesystem::path& path)
{
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    const int result = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (result != SQLITE_OK) {
        std::string text = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(result);
        sqlite3_close_v2(db);
        return std::unexpected(std::move(text));
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 5000);
    return SqliteConnection(db);
}

std::expected<void, std::string> SqliteConnection::execute_script(const std::string& sql)
{
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message != nullptr ? message : sqlite3_errmsg(db_);
        sqlite3_free(message);
        return std::unexpected(std::move(text));
    }
    return {};
}

std::expected<Statement, std::string> SqliteConnection::prepare(std::string_view sql)
{
    if (sqlite3_stmt* cached = cache_->take(sql)) {
        return Statement(cached, cache_.get(), std::string(sql));
    }
    sqlite3_stmt* statement = nullptr;
    const int result = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
        &statement, nullptr);
    if (result != SQLITE_OK) {
        return std::unexpected(error_text());
    }
    if (statement == nullptr) {
        return std::unexpected(std::string("empty statement"));
    }
    return Statement(statement, cache_.get(), std::string(sql));
}

std::int64_t SqliteConnection::changes() const
{
    return sqlite3_changes64(db_);
}

std::int64_t SqliteConnection::last_insert_rowid() const
{
    return sqlite3_last_insert_rowid(db_);
}

std::string SqliteConnection::error_text() const
{
    return sqlite3_errmsg(db_);
}

} // namespace vessa::storage
