#include "core/storage/local_databases.hpp"

#include <array>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "core/longrun/open_sessions.hpp"
#include "data/game_servers/builtin_game_servers.hpp"
#include "tests/support/temp_dir.hpp"

namespace vessa::storage {
namespace {

// What the sqlite3 command-line tool prints for `sql` on `file`: rows on lines, columns by "|".
std::string sqlite3_cli(const std::filesystem::path& file, const std::string& sql)
{
    const std::string command = "sqlite3 -batch '" + file.string() + "' \"" + sql + "\" 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        throw std::runtime_error("popen failed");
    }
    std::string out;
    std::array<char, 4096> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) {
        out += buffer.data();
    }
    ::pclose(pipe);
    return out;
}

// What setup does for each file: open, create the schema, put the connection behind its lock.
struct Start {
    explicit Start(const std::filesystem::path& folder)
        : history(open_database(folder, kHistoryFileName, kHistorySchema).value(), kHistoryDbPoisoned),
          games(open_database(folder, kGameServersFileName, kGameServersSchema).value(), kGameDbPoisoned)
    {
        closed = longrun::close_open_longrun_sessions(history);
        auto db = games.lock().value();
        seeded = seed_game_servers(*db, data::builtin_game_servers());
    }
    LockedDatabase history;
    LockedDatabase games;
    std::expected<std::int64_t, std::string> closed;
    std::expected<void, std::string> seeded;
};

TEST(LocalDatabasesTest, FreshFolderGetsSchemasAndTheBuiltinRows)
{
    test::TempDir dir;
    {
        Start start(dir.path());
        ASSERT_TRUE(start.seeded.has_value()) << start.seeded.error();
        EXPECT_EQ(start.closed.value(), 0);
    }
    const auto history = dir.path() / "history.sqlite";
    const auto games = dir.path() / "game_servers.sqlite";
    EXPECT_EQ(sqlite3_cli(history, "SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY rowid"),
        "table|tool_runs\nindex|idx_tool_runs_tool\ntable|longrun_sessions\ntable|longrun_samples\nindex|idx_longrun_samples\n");
    EXPECT_EQ(sqlite3_cli(history, "SELECT name, type, \\\"notnull\\\", dflt_value, pk FROM pragma_table_info('tool_runs')"),
        "id|INTEGER|0||1\ntool|TEXT|1||0\nhost|TEXT|1||0\nresolved_ip|TEXT|0||0\nstarted_at_ms|INTEGER|1||0\n"
        "finished_at_ms|INTEGER|1||0\ncancelled|INTEGER|1|0|0\nsummary|TEXT|1||0\n");
    EXPECT_EQ(sqlite3_cli(history, "SELECT name, desc FROM pragma_index_xinfo('idx_tool_runs_tool') WHERE key"),
        "tool|0\nid|1\n");
    EXPECT_EQ(sqlite3_cli(history, "SELECT name FROM pragma_index_info('idx_longrun_samples')"), "session_id\nid\n");
    EXPECT_EQ(sqlite3_cli(history, "SELECT group_concat(name || ':' || type || ':' || \\\"notnull\\\") FROM pragma_table_info('longrun_samples')"),
        "id:INTEGER:0,session_id:INTEGER:1,ts_ms:INTEGER:1,target:TEXT:1,latency_ms:REAL:0\n");

    EXPECT_EQ(sqlite3_cli(games, "SELECT name FROM pragma_index_info('idx_game_servers_game')"), "game_slug\nsort_order\n");
    EXPECT_EQ(sqlite3_cli(games, "SELECT dflt_value FROM pragma_table_info('game_servers') WHERE name IN ('sort_order', 'source')"),
        "0\n'builtin'\n");
    EXPECT_EQ(sqlite3_cli(games, "SELECT count(*), min(sort_order), max(sort_order), group_concat(DISTINCT source) FROM game_servers"),
        "93|0|92|builtin\n");
    EXPECT_EQ(sqlite3_cli(games, "SELECT game_slug, game_name, count(*), min(sort_order), max(sort_order) FROM game_servers "
                                 "GROUP BY game_slug ORDER BY min(sort_order)"),
        "battlefield-6|Battlefield 6|26|0|25\ndota2|Dota 2|9|26|34\napex|Apex Legends|9|35|43\n"
        "blackops6|Call of Duty: Black Ops 6|7|44|50\ncounter-strike-2|Counter-Strike 2|10|51|60\n"
        "fortnite-battle-royale|Fortnite|8|61|68\ngta5|GTA 5|7|69|75\nlol|League of Legends|10|76|85\n"
        "wow|World of Warcraft|7|86|92\n");
    EXPECT_EQ(sqlite3_cli(games, "SELECT region_group, label FROM game_servers WHERE sort_order IN (8, 44, 77, 92) ORDER BY sort_order"),
        "South America|São Paulo\nAustralia|Melbourne/Adelaide\nEU Nordic & East|EUNE\nWest|Europe\n");
    EXPECT_EQ(sqlite3_cli(games, "SELECT count(*) FROM game_servers WHERE address NOT LIKE '%.%' OR address LIKE '% %'"), "0\n");
}

TEST(LocalDatabasesTest, EveryStartRewritesBuiltinRowsAndKeepsOthers)
{
    test::TempDir dir;
    { Start first(dir.path()); }
    const auto games = dir.path() / "game_servers.sqlite";
    const auto history = dir.path() / "history.sqlite";
    sqlite3_cli(games, "INSERT INTO game_servers (game_slug, game_name, region_group, label, address, sort_order, source) "
                       "VALUES ('mine', 'Mine', 'Home', 'LAN', '10.0.0.9', 5, 'user'); "
                       "UPDATE game_servers SET label = 'changed' WHERE sort_order = 3 AND source = 'builtin'");
    sqlite3_cli(history, "INSERT INTO tool_runs (tool, host, started_at_ms, finished_at_ms, summary) VALUES ('ping', 'a', 1, 2, '{}')");
    const auto user_row_before = sqlite3_cli(games, "SELECT * FROM game_servers WHERE source = 'user'");
    const auto max_builtin_id = sqlite3_cli(games, "SELECT max(id) FROM game_servers WHERE source = 'builtin'");

    {
        Start second(dir.path());
        ASSERT_TRUE(second.seeded.has_value());
    }
    EXPECT_EQ(sqlite3_cli(games, "SELECT count(*) FROM game_servers"), "94\n");
    EXPECT_EQ(sqlite3_cli(games, "SELECT * FROM game_servers WHERE source = 'user'"), user_row_before);
    EXPECT_EQ(sqlite3_cli(games, "SELECT label FROM game_servers WHERE sort_order = 3 AND source = 'builtin'"), "Dallas\n");
    EXPECT_EQ(sqlite3_cli(games, "SELECT min(id) > " + max_builtin_id.substr(0, max_builtin_id.size() - 1)
                                     + ", count(DISTINCT sort_order) FROM game_servers WHERE source = 'builtin'"),
        "1|93\n");
    EXPECT_EQ(sqlite3_cli(history, "SELECT count(*) FROM tool_runs"), "1\n");
}

TEST(LocalDatabasesTest, OpenLongrunSessionsAreClosedAtTheNextStart)
{
    test::TempDir dir;
    { Start first(dir.path()); }
    const auto history = dir.path() / "history.sqlite";
    sqlite3_cli(history,
        "INSERT INTO longrun_sessions (id, started_at_ms, ended_at_ms, interval_ms, duration_s, targets, meta) VALUES "
        "(1, 500, NULL, 1000, 60, '[]', '{}'), (2, 700, NULL, 1000, 60, '[]', '{}'), (3, 800, 900, 1000, 60, '[]', '{}');"
        "INSERT INTO longrun_samples (session_id, ts_ms, target, latency_ms) VALUES "
        "(1, 1000, 'a', 5.0), (1, 5000, 'a', NULL), (1, 3000, 'b', 7.5), (3, 99999, 'a', 1.0);");
    Start second(dir.path());
    EXPECT_EQ(second.closed.value(), 2);
    EXPECT_EQ(sqlite3_cli(history, "SELECT id, ended_at_ms FROM longrun_sessions ORDER BY id"), "1|5000\n2|700\n3|900\n");
    EXPECT_EQ(longrun::close_open_longrun_sessions(second.history).value(), 0);
}

TEST(LocalDatabasesTest, AFailedHolderPoisonsTheLock)
{
    test::TempDir dir;
    Start start(dir.path());
    try {
        auto db = start.history.lock().value();
        (void)db->prepare("INSERT INTO tool_runs (tool, host, started_at_ms, finished_at_ms, summary) VALUES ('a', 'b', 1, 2, 'c')")
            ->run();
        throw std::runtime_error("failed half-way");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(start.history.poisoned());
    EXPECT_EQ(start.history.lock().error(), "history db lock poisoned");
    EXPECT_EQ(longrun::close_open_longrun_sessions(start.history).error(), "history db lock poisoned");

    // The other file is unaffected; an ordinary release does not poison.
    { auto db = start.games.lock().value(); }
    EXPECT_FALSE(start.games.poisoned());
    { auto db = start.games.lock().value(); db.poison(); }
    EXPECT_EQ(start.games.lock().error(), "game server db lock poisoned");
}

TEST(LocalDatabasesTest, ValuesAreBoundNeverSpliced)
{
    test::TempDir dir;
    auto db = open_database(dir.path(), kHistoryFileName, kHistorySchema).value();
    const std::string hostile = "x'); DROP TABLE tool_runs; --";
    for (int i = 0; i < 40; ++i) {  // more rounds than the cache holds statements
        auto insert = db.prepare("INSERT INTO tool_runs (tool, host, resolved_ip, started_at_ms, finished_at_ms, summary) "
                                 "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        ASSERT_TRUE(insert.has_value());
        insert->bind(1, std::string_view("ping")).bind(2, hostile).bind_null(3).bind(4, std::int64_t{i}).bind(5, std::int64_t{i + 1});
        insert->bind(6, std::string_view("{}"));
        ASSERT_TRUE(insert->run().has_value());
        auto other = db.prepare("SELECT " + std::to_string(i));  // fills the cache with other statements
        ASSERT_TRUE(other->step().value());
        EXPECT_EQ(other->column_int64(0), i);
    }
    auto count = db.prepare("SELECT count(*), min(host), max(resolved_ip IS NULL) FROM tool_runs WHERE host = ?1").value();
    count.bind(1, hostile);
    ASSERT_TRUE(count.step().value());
    EXPECT_EQ(count.column_int64(0), 40);
    EXPECT_EQ(count.column_text(1), hostile);
    EXPECT_EQ(count.column_int64(2), 1);

    auto broken = db.prepare("SELECT * FROM no_such_table");
    ASSERT_FALSE(broken.has_value());
    EXPECT_EQ(broken.error(), "no such table: no_such_table");
}

// The seeding is one transaction: a failure part-way leaves the list exactly as it was, with no
// built-in row deleted and none half inserted.
TEST(LocalDatabasesTest, ASeedingThatFailsPartWayChangesNothing)
{
    test::TempDir dir;
    { Start first(dir.path()); }
    const auto games = dir.path() / "game_servers.sqlite";
    const auto before = sqlite3_cli(games, "SELECT * FROM game_servers ORDER BY id");
    sqlite3_cli(games, "CREATE TRIGGER refuse BEFORE INSERT ON game_servers WHEN NEW.address = 'refused.example' "
                       "BEGIN SELECT RAISE(ABORT, 'row refused'); END;");
    const BuiltinGameServer rows[] = {
        {"g", "Game", "Here", "One", "one.example"},
        {"g", "Game", "Here", "Two", "two.example"},
        {"g", "Game", "Here", "Three", "refused.example"},
        {"g", "Game", "Here", "Four", "four.example"},
    };
    auto connection = open_database(dir.path(), kGameServersFileName, kGameServersSchema).value();
    const auto seeded = seed_game_servers(connection, rows);
    ASSERT_FALSE(seeded.has_value());
    EXPECT_EQ(seeded.error(), "row refused");
    EXPECT_EQ(sqlite3_cli(games, "SELECT * FROM game_servers ORDER BY id"), before);

    // The connection is usable afterwards: no transaction was left open.
    sqlite3_cli(games, "DROP TRIGGER refuse");
    ASSERT_TRUE(seed_game_servers(connection, std::span(rows).first(2)).has_value());
    EXPECT_EQ(sqlite3_cli(games, "SELECT label FROM game_servers ORDER BY sort_order"), "One\nTwo\n");
}

// Both files hold the user's own history: nobody else on the machine may read them, and a file
// an older version left readable is narrowed at the next start.
TEST(LocalDatabasesTest, TheFilesAreReadableByTheUserAlone)
{
    test::TempDir dir;
    const auto mode = [](const std::filesystem::path& path) {
        return std::filesystem::status(path).permissions() & std::filesystem::perms::all;
    };
    using std::filesystem::perms;
    { Start first(dir.path()); }
    EXPECT_EQ(mode(dir.path() / "history.sqlite"), perms::owner_read | perms::owner_write);
    EXPECT_EQ(mode(dir.path() / "game_servers.sqlite"), perms::owner_read | perms::owner_write);

    std::filesystem::permissions(dir.path() / "history.sqlite", perms::owner_read | perms::owner_write
        | perms::group_read | perms::others_read);
    { Start second(dir.path()); }
    EXPECT_EQ(mode(dir.path() / "history.sqlite"), perms::owner_read | perms::owner_write);
    EXPECT_EQ(sqlite3_cli(dir.path() / "game_servers.sqlite", "SELECT count(*) FROM game_servers"), "93\n");
}

TEST(LocalDatabasesTest, AFileThatIsNotADatabaseFailsWithTheLibraryText)
{
    test::TempDir dir;
    std::ofstream(dir.path() / "history.sqlite") << std::string(4096, 'x');
    auto opened = open_database(dir.path(), kHistoryFileName, kHistorySchema);
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error(), "file is not a database");

    auto missing_folder = open_database(dir.path() / "absent", kHistoryFileName, kHistorySchema);
    ASSERT_FALSE(missing_folder.has_value());
    EXPECT_EQ(missing_folder.error(), "unable to open database file");
}

} // namespace
} // namespace vessa::storage
