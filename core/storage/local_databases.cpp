#include "core/storage/local_databases.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/file_descriptor.hpp"

namespace vessa::storage {

const std::string kHistorySchema = R"sql(
CREATE TABLE IF NOT EXISTS tool_runs (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    tool TEXT NOT NULL,
    host TEXT NOT NULL,
    resolved_ip TEXT,
    started_at_ms INTEGER NOT NULL,
    finished_at_ms INTEGER NOT NULL,
    cancelled INTEGER NOT NULL DEFAULT 0,
    summary TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_tool_runs_tool ON tool_runs(tool, id DESC);
CREATE TABLE IF NOT EXISTS longrun_sessions (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    started_at_ms INTEGER NOT NULL,
    ended_at_ms INTEGER,
    interval_ms INTEGER NOT NULL,
    duration_s INTEGER NOT NULL,
    targets TEXT NOT NULL,
    meta TEXT NOT NULL,
    summary TEXT
);
CREATE TABLE IF NOT EXISTS longrun_samples (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    session_id INTEGER NOT NULL,
    ts_ms INTEGER NOT NULL,
    target TEXT NOT NULL,
    latency_ms REAL
);
CREATE INDEX IF NOT EXISTS idx_longrun_samples ON longrun_samples(session_id, id);
)sql";

const std::string kGameServersSchema = R"sql(
CREATE TABLE IF NOT EXISTS game_servers (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    game_slug TEXT NOT NULL,
    game_name TEXT NOT NULL,
    region_group TEXT NOT NULL,
    label TEXT NOT NULL,
    address TEXT NOT NULL,
    sort_order INTEGER NOT NULL DEFAULT 0,
    source TEXT NOT NULL DEFAULT 'builtin'
);
CREATE INDEX IF NOT EXISTS idx_game_servers_game ON game_servers(game_slug, sort_order);
)sql";

namespace {

// The files hold the user's targets, history and tool runs: readable by the user alone. The
// library creates files 0644 (less the umask), so the file is made here first, and a file an older
// version left readable by others is narrowed; journals the library writes beside it take its
// mode. When this cannot be done the library's own open reports what is wrong.
void make_private_file(const std::filesystem::path& path)
{
    FileDescriptor file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    struct stat status {};
    if (file.valid() && ::fstat(file.get(), &status) == 0 && (status.st_mode & 077) != 0) {
        (void)::fchmod(file.get(), status.st_mode & 0700);
    }
}

} // namespace

std::expected<SqliteConnection, std::string> open_database(const std::filesystem::path& folder,
    std::string_view file_name, const std::string& schema)
{
    make_private_file(folder / file_name);
    auto connection = SqliteConnection::open(folder / file_name);
    if (!connection) {
        return std::unexpected(std::move(connection.error()));
    }
    if (auto created = connection->execute_script(schema); !created) {
        return std::unexpected(std::move(created.error()));
    }
    return connection;
}

std::expected<void, std::string> seed_game_servers(SqliteConnection& game_db, std::span<const BuiltinGameServer> rows)
{
    // One transaction: a single commit (one sync of the file instead of one per row) and no
    // half-written list after a failure or a crash.
    auto transaction = game_db.begin();
    if (!transaction) {
        return std::unexpected(std::move(transaction.error()));
    }
    {
        auto remove = game_db.prepare("DELETE FROM game_servers WHERE source = 'builtin'");
        if (!remove) {
            return std::unexpected(std::move(remove.error()));
        }
        if (auto done = remove->run(); !done) {
            return done;
        }
    }
    std::int64_t position = 0;
    for (const auto& row : rows) {
        auto insert = game_db.prepare(
            "INSERT INTO game_servers (game_slug, game_name, region_group, label, address, sort_order, source) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'builtin')");
        if (!insert) {
            return std::unexpected(std::move(insert.error()));
        }
        insert->bind(1, row.game_slug).bind(2, row.game_name).bind(3, row.region_group).bind(4, row.label);
        insert->bind(5, row.address).bind(6, position);
        if (auto done = insert->run(); !done) {
            return done;
        }
        ++position;
    }
    return transaction->commit();
}

} // namespace vessa::storage
