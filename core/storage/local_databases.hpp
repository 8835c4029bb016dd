// The two database files of the application-data folder: history.sqlite (tool runs, long-run
// tests) and game_servers.sqlite (the game-server list). Their schemas are created at every start
// with IF NOT EXISTS, so existing tables and rows are kept.
#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "core/storage/builtin_game_server.hpp"
#include "core/storage/locked_database.hpp"
#include "core/storage/sqlite.hpp"

namespace vessa::storage {

inline constexpr std::string_view kHistoryFileName = "history.sqlite";
inline constexpr std::string_view kGameServersFileName = "game_servers.sqlite";

extern const std::string kHistorySchema;
extern const std::string kGameServersSchema;

// Opens (creating when missing, readable by the user alone) `folder`/`file_name` and runs
// `schema` as one batch. The error is the database library's text, or the system's for the file.
std::expected<SqliteConnection, std::string> open_database(const std::filesystem::path& folder,
    std::string_view file_name, const std::string& schema);

// Replaces the rows whose source is "builtin" with `rows`, row i getting sort_order i, in one
// transaction: the first failure stops with the library's text and leaves the table as it was.
// Rows of any other source are never touched.
std::expected<void, std::string> seed_game_servers(SqliteConnection& game_db, std::span<const BuiltinGameServer> rows);

} // namespace vessa::storage
