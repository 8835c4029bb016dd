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

// The open connection. Only the SqliteConnection owns it; statements watch it through a weak
// pointer, so a statement kept past the connection's end sees that it has gone.
struct ConnectionCore {
    ConnectionCore(sqlite3* connection, std::size_t cache_size) : db(connection), cache(cache_size) {}
    ~ConnectionCore()
    {
        cache.clear();
        // close_v2 leaves the handle to statements still borrowed; the last one to be finalized
        // frees it.
        sqlite3_close_v2(db);
    }
    ConnectionCore(const ConnectionCore&) = delete;
    ConnectionCore& operator=(const ConnectionCore&) = delete;

    sqlite3* db;
    StatementCache cache;
};

Statement::Statement(sqlite3_stmt* statement, std::weak_ptr<ConnectionCore> connection, std::string sql)
    : statement_(statement), connection_(std::move(connection)), sql_(std::move(sql))
{
}

Statement::Statement(Statement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)),
      connection_(std::move(other.connection_)),
      sql_(std::move(other.sql_)),
      bind_error_(std::move(other.bind_error_))
{
}

Statement::~Statement()
{
    if (statement_ == nullptr) {
        return;
    }
    if (auto connection = connection_.lock()) {
        connection->cache.give_back(std::move(sql_), statement_);
    } else {
        sqlite3_finalize(statement_);
    }
}

sqlite3_stmt* Statement::usable() const
{
    return statement_ != nullptr && !connection_.expired() ? statement_ : nullptr;
}

namespace {

std::string connection_error(sqlite3_stmt* statement)
{
    return sqlite3_errmsg(sqlite3_db_handle(statement));
}

} // namespace

Statement& Statement::bind(int index, std::int64_t value)
{
    if (!usable()) {
        return *this;
    }
    if (sqlite3_bind_int64(statement_, index, value) != SQLITE_OK && bind_error_.empty()) {
        bind_error_ = connection_error(statement_);
    }
    return *this;
}

Statement& Statement::bind(int index, double value)
{
    if (!usable()) {
        return *this;
    }
    if (sqlite3_bind_double(statement_, index, value) != SQLITE_OK && bind_error_.empty()) {
        bind_error_ = connection_error(statement_);
    }
    return *this;
}

Statement& Statement::bind(int index, std::string_view text)
{
    if (!usable()) {
        return *this;
    }
    if (sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK
        && bind_error_.empty()) {
        bind_error_ = connection_error(statement_);
    }
    return *this;
}

Statement& Statement::bind_null(int index)
{
    if (!usable()) {
        return *this;
    }
    if (sqlite3_bind_null(statement_, index) != SQLITE_OK && bind_error_.empty()) {
        bind_error_ = connection_error(statement_);
    }
    return *this;
}

std::expected<bool, std::string> Statement::step()
{
    if (!usable()) {
        return std::unexpected(std::string(kConnectionClosed));
    }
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
    return usable() ? sqlite3_column_int64(statement_, index) : 0;
}

double Statement::column_double(int index) const
{
    return usable() ? sqlite3_column_double(statement_, index) : 0.0;
}

std::string Statement::column_text(int index) const
{
    if (!usable()) {
        return {};
    }
    const auto* text = sqlite3_column_text(statement_, index);
    const int size = sqlite3_column_bytes(statement_, index);
    return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
}

bool Statement::column_is_null(int index) const
{
    return !usable() || sqlite3_column_type(statement_, index) == SQLITE_NULL;
}

ColumnType Statement::column_type(int index) const
{
    if (!usable()) {
        return ColumnType::null;
    }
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

SqliteConnection::SqliteConnection(sqlite3* db) : core_(std::make_shared<ConnectionCore>(db, kCacheSize)) {}

SqliteConnection::SqliteConnection(SqliteConnection&& other) noexcept : core_(std::move(other.core_)) {}

SqliteConnection& SqliteConnection::operator=(SqliteConnection&& other) noexcept
{
    if (this != &other) {
        close();
        core_ = std::move(other.core_);
    }
    return *this;
}

SqliteConnection::~SqliteConnection()
{
    close();
}

void SqliteConnection::close()
{
    core_.reset();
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
    if (!core_) {
        return std::unexpected(std::string(Statement::kConnectionClosed));
    }
    sqlite3* db = core_->db;
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message != nullptr ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        return std::unexpected(std::move(text));
    }
    return {};
}

namespace {

// Whether `tail` holds another statement; white space and comments alone do not count.
std::expected<bool, std::string> holds_a_statement(sqlite3* db, const char* tail, const char* end)
{
    while (tail < end) {
        sqlite3_stmt* next = nullptr;
        const char* after = nullptr;
        if (sqlite3_prepare_v2(db, tail, static_cast<int>(end - tail), &next, &after) != SQLITE_OK) {
            return std::unexpected(std::string(sqlite3_errmsg(db)));
        }
        if (next != nullptr) {
            sqlite3_finalize(next);
            return true;
        }
        if (after == nullptr || after <= tail) {
            break;
        }
        tail = after;
    }
    return false;
}

} // namespace

std::expected<Statement, std::string> SqliteConnection::prepare(std::string_view sql)
{
    if (!core_) {
        return std::unexpected(std::string(Statement::kConnectionClosed));
    }
    if (sqlite3_stmt* cached = core_->cache.take(sql)) {
        return Statement(cached, core_, std::string(sql));
    }
    sqlite3* db = core_->db;
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    const int result = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
        &statement, &tail);
    if (result != SQLITE_OK) {
        return std::unexpected(error_text());
    }
    if (statement == nullptr) {
        return std::unexpected(std::string("empty statement"));
    }
    // The library stops after the first statement; whatever follows would be dropped without a
    // word, so a text of two statements is refused.
    const auto more = holds_a_statement(db, tail, sql.data() + sql.size());
    if (!more || *more) {
        sqlite3_finalize(statement);
        return std::unexpected(more ? std::string("more than one statement in one prepared text") : more.error());
    }
    return Statement(statement, core_, std::string(sql));
}

std::expected<SqliteConnection::Transaction, std::string> SqliteConnection::begin()
{
    if (auto started = execute_script("BEGIN"); !started) {
        return std::unexpected(std::move(started.error()));
    }
    return Transaction(*this);
}

SqliteConnection::Transaction::~Transaction()
{
    if (connection_ != nullptr) {
        (void)connection_->execute_script("ROLLBACK");
    }
}

std::expected<void, std::string> SqliteConnection::Transaction::commit()
{
    SqliteConnection* connection = std::exchange(connection_, nullptr);
    if (connection == nullptr) {
        return std::unexpected(std::string("the transaction has ended"));
    }
    if (auto committed = connection->execute_script("COMMIT"); !committed) {
        // COMMIT can fail and leave the transaction open (a busy file): end it here.
        (void)connection->execute_script("ROLLBACK");
        return committed;
    }
    return {};
}

std::int64_t SqliteConnection::changes() const
{
    return core_ ? sqlite3_changes64(core_->db) : 0;
}

std::int64_t SqliteConnection::last_insert_rowid() const
{
    return core_ ? sqlite3_last_insert_rowid(core_->db) : 0;
}

std::string SqliteConnection::error_text() const
{
    return core_ ? sqlite3_errmsg(core_->db) : std::string(Statement::kConnectionClosed);
}

} // namespace vessa::storage
