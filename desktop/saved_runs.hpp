// The site-blocking checker's saved runs: one compact JSON file per run, "<id>.json" in the folder
// "censorship-runs" of the program's data folder, each object written with its keys sorted. The
// page decides what a run holds; here it is an opaque JSON value.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"
#include "desktop/dispatch/command.hpp"

namespace vessa::desktop {

// The run key a file name stands for: "<digits>.json" whose digits fit in 64 bits. Only such files
// are deleted with all runs.
std::optional<std::uint64_t> run_key_of(std::string_view file_name);

// The run key under which a file is listed: its name up to the last "." (the whole name when no
// "." follows the first character) as digits that fit in 64 bits, whatever the extension, so a
// run saved under another extension ("77.txt") still shows.
std::optional<std::uint64_t> listed_run_key(std::string_view file_name);

// A store of runs in one folder (created on first use).
class SavedRuns {
public:
    explicit SavedRuns(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // Replaces the run's file in one step (a new file renamed over the old), so a crash leaves
    // the old run or the new one. "bad run id" unless the id is 1 to 20 digits within 64 bits.
    std::expected<void, std::string> save(std::string_view id, const json::Json& run) const;
    // Every readable run, largest key first; a run's "sharedId" is dropped from it and its file.
    std::expected<std::vector<json::SortedJson>, std::string> list() const;
    std::expected<void, std::string> remove(std::string_view id) const;
    std::expected<void, std::string> remove_all() const;

    // The run's file, or "bad run id".
    std::expected<std::filesystem::path, std::string> file_of(std::string_view id) const;

private:
    struct RunFile {
        std::uint64_t key = 0;
        std::filesystem::path path;
    };
    using RunKeyOf = std::optional<std::uint64_t> (*)(std::string_view file_name);
    std::expected<std::filesystem::path, std::string> ready_folder() const;
    // The folder's files that `key_of` gives a key, in the folder's order.
    std::expected<std::vector<RunFile>, std::string> run_files(RunKeyOf key_of) const;
    std::filesystem::path folder_;
};

// The largest site-list file read_import reads.
inline constexpr std::uintmax_t kMaxImportBytes = 1'000'000;
// A saved run larger than this is not one the page wrote; it is skipped.
inline constexpr std::uintmax_t kMaxRunFileBytes = 64 * 1024 * 1024;

// The file's text (invalid UTF-8 replaced): a regular file of at most 1,000,000 bytes, read with
// that cap, so a FIFO or a huge file cannot hang the program.
std::expected<std::string, std::string> read_site_list_file(const std::filesystem::path& path);

// The commands (application data folder of the running program).
std::expected<void, std::string> save_run(platform::App& app, std::string id, json::Json run);
std::expected<std::vector<json::SortedJson>, std::string> list_runs(platform::App& app);
std::expected<void, std::string> delete_run(platform::App& app, std::string id);
std::expected<void, std::string> delete_all_runs(platform::App& app);
// Only paths that the native file dialog returned to the calling page in this session.
std::expected<void, std::string> write_export(CallerPage caller, std::string path, std::string contents);
std::expected<std::string, std::string> read_import(CallerPage caller, std::string path);

} // namespace vessa::desktop
