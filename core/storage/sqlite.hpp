// A thin RAII layer over SQLite's C interface: one connection, its prepared statements and a
// small statement cache (the C interface has none). Values are always bound as parameters, never
// spliced into SQL text. A connection is not thread-safe: the library's own locking is off, and
// every use goes through the connection's LockedDatabase.
//
// A statement may be kept longer than its connection (a handle moved out of a job by mistake):
// it then refuses to run instead of touching a closed connection.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace vessa::storage {

struct ConnectionCore;

// The storage class of one column of the current row.
enum class ColumnType { integer, real, text, blob, null };

// A prepared statement borrowed from the connection's cache; it goes back, reset and with its
// parameters cleared, when this handle is destroyed.
class Statement {
public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    ~Statement();

    // Parameters count from 1, as in the SQL text's ?1, ?2, ...
    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, double value);
    Statement& bind(int index, std::string_view text);
    Statement& bind_null(int index);

    // One step: true when a row is ready, false when the statement is done; or the library's
    // text. Fails with kConnectionClosed once the connection has been closed.
    std::expected<bool, std::string> step();
    // Steps until done, ignoring rows.
    std::expected<void, std::string> run();

    std::int64_t column_int64(int index) const;
    double column_double(int index) const;
    std::string column_text(int index) const;
    bool column_is_null(int index) const;
    ColumnType column_type(int index) const;

    static constexpr std::string_view kConnectionClosed = "the database connection is closed";

private:
    friend class SqliteConnection;
    Statement(sqlite3_stmt* statement, std::weak_ptr<ConnectionCore> connection, std::string sql);
    // The statement while its connection is open, else nullptr.
    sqlite3_stmt* usable() const;

    sqlite3_stmt* statement_;
    // Expires when the connection closes; the statement then only finalizes itself.
    std::weak_ptr<ConnectionCore> connection_;
    std::string sql_;
    std::string bind_error_;  // the first failed bind, reported by the next step
};

class SqliteConnection {
public:
    // How many prepared statements a connection keeps; the program uses a handful per file.
    static constexpr std::size_t kCacheSize = 16;

    // Opens the file read-write, creating it when missing, with URI names allowed, the library's
    // locking off, extended result codes on and a busy time-out of 5,000 ms.
    static std::expected<SqliteConnection, std::string> open(const std::filesystem::path& path);

    SqliteConnection(SqliteConnection&&) noexcept;
    SqliteConnection& operator=(SqliteConnection&&) noexcept;
    ~SqliteConnection();

    // Runs a script of one or more statements with no parameters (schemas).
    std::expected<void, std::string> execute_script(const std::string& sql);

    // A cached prepared statement for `sql`, which must hold exactly one statement: text after
    // the first one (other than white space and comments) is refused, never silently dropped.
    std::expected<Statement, std::string> prepare(std::string_view sql);

    // Starts a transaction; it rolls back unless committed.
    class Transaction;
    std::expected<Transaction, std::string> begin();

    // Rows changed by the most recent INSERT, UPDATE or DELETE.
    std::int64_t changes() const;

    // The row id of the most recent successful INSERT on this connection.
    std::int64_t last_insert_rowid() const;

    // The library's text for the connection's latest failure.
    std::string error_text() const;

private:
    explicit SqliteConnection(sqlite3* db);
    void close();

    std::shared_ptr<ConnectionCore> core_;
};

// BEGIN ... COMMIT around several statements: one commit instead of one per statement, and
// nothing of them stays when one fails.
class SqliteConnection::Transaction {
public:
    Transaction(Transaction&& other) noexcept : connection_(std::exchange(other.connection_, nullptr)) {}
    Transaction& operator=(Transaction&&) = delete;
    ~Transaction();

    std::expected<void, std::string> commit();

private:
    friend class SqliteConnection;
    explicit Transaction(SqliteConnection& connection) : connection_(&connection) {}

    SqliteConnection* connection_;  // nullptr once committed or rolled back
};

} // namespace vessa::storage
