#include "desktop/saved_runs.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/common/atomic_write.hpp"
#include "platform/base/file_descriptor.hpp"
#include "core/common/utf8.hpp"
#include "data/context/identity.hpp"
#include "desktop/setup.hpp"

namespace vessa::desktop {

namespace fs = std::filesystem;

namespace saved_runs_detail {

std::optional<std::uint64_t> digits_value(std::string_view digits)
{
    if (digits.empty() || digits.size() > 20 || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : digits) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

std::string system_text(const std::error_code& error)
{
    return error.message();
}

// Reads at most `cap` + 1 bytes of a regular file.
std::expected<std::string, std::string> read_capped(const fs::path& path, std::uintmax_t cap)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return std::unexpected(std::string(std::strerror(errno)));
    }
    const FileDescriptor owner(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return std::unexpected(std::string(std::strerror(errno)));
    }
    if (!S_ISREG(info.st_mode)) {
        return std::unexpected("not a regular file");
    }
    std::string bytes;
    char buffer[64 * 1024];
    while (bytes.size() <= cap) {
        const auto want = std::min<std::uintmax_t>(sizeof buffer, cap + 1 - bytes.size());
        const ssize_t got = ::read(fd, buffer, static_cast<std::size_t>(want));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(std::string(std::strerror(errno)));
        }
        if (got == 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

std::expected<SavedRuns, std::string> program_runs()
{
    auto folder = app_data_dir(data::kApplicationIdentifier);
    if (!folder) {
        return std::unexpected(folder.error());
    }
    return SavedRuns(*folder / "censorship-runs");
}

} // namespace saved_runs_detail

using namespace saved_runs_detail;

std::optional<std::uint64_t> run_key_of(std::string_view file_name)
{
    if (!file_name.ends_with(".json")) {
        return std::nullopt;
    }
    return digits_value(file_name.substr(0, file_name.size() - 5));
}

std::optional<std::uint64_t> listed_run_key(std::string_view file_name)
{
    const auto dot = file_name.rfind('.');
    return digits_value(dot == std::string_view::npos || dot == 0 ? file_name : file_name.substr(0, dot));
}

std::expected<fs::path, std::string> SavedRuns::ready_folder() const
{
    std::error_code error;
    fs::create_directories(folder_, error);
    if (error) {
        return std::unexpected(system_text(error));
    }
    return folder_;
}

std::expected<fs::path, std::string> SavedRuns::file_of(std::string_view id) const
{
    if (!digits_value(id)) {
        return std::unexpected("bad run id");
    }
    auto folder = ready_folder();
    if (!folder) {
        return std::unexpected(folder.error());
    }
    return *folder / (std::string(id) + ".json");
}

std::expected<void, std::string> SavedRuns::save(std::string_view id, const json::Json& run) const
{
    auto path = file_of(id);
    if (!path) {
        return std::unexpected(path.error());
    }
    return write_file_atomically(*path, json::compact(json::sorted(run)));
}

std::expected<std::vector<SavedRuns::RunFile>, std::string> SavedRuns::run_files(RunKeyOf key_of) const
{
    auto folder = ready_folder();
    if (!folder) {
        return std::unexpected(folder.error());
    }
    std::error_code error;
    fs::directory_iterator entries(*folder, error);
    if (error) {
        return std::unexpected(system_text(error));
    }
    std::vector<RunFile> files;
    for (const auto& entry : entries) {
        if (const auto key = key_of(entry.path().filename().string())) {
            files.push_back(RunFile{*key, entry.path()});
        }
    }
    return files;
}

std::expected<std::vector<json::SortedJson>, std::string> SavedRuns::list() const
{
    auto files = run_files(&listed_run_key);
    if (!files) {
        return std::unexpected(files.error());
    }
    std::vector<std::pair<std::uint64_t, json::SortedJson>> runs;
    for (const auto& file : *files) {
        auto text = read_capped(file.path, kMaxRunFileBytes);
        if (!text || text->size() > kMaxRunFileBytes) {
            continue;
        }
        auto value = json::SortedJson::parse(*text, nullptr, false);
        if (value.is_discarded()) {
            continue;
        }
        if (value.is_object() && value.contains("sharedId")) {
            value.erase("sharedId");
            (void)write_file_atomically(file.path, json::compact(value));
        }
        runs.emplace_back(file.key, std::move(value));
    }
    std::ranges::stable_sort(runs, std::greater<>{}, &std::pair<std::uint64_t, json::SortedJson>::first);
    std::vector<json::SortedJson> values;
    values.reserve(runs.size());
    for (auto& run : runs) {
        values.push_back(std::move(run.second));
    }
    return values;
}

std::expected<void, std::string> SavedRuns::remove(std::string_view id) const
{
    auto path = file_of(id);
    if (!path) {
        return std::unexpected(path.error());
    }
    if (::unlink(path->c_str()) != 0) {
        return std::unexpected(std::string(std::strerror(errno)));
    }
    return {};
}

std::expected<void, std::string> SavedRuns::remove_all() const
{
    auto files = run_files(&run_key_of);
    if (!files) {
        return std::unexpected(files.error());
    }
    for (const auto& file : *files) {
        if (::unlink(file.path.c_str()) != 0) {
            return std::unexpected(std::string(std::strerror(errno)));
        }
    }
    return {};
}

std::expected<std::string, std::string> read_site_list_file(const fs::path& path)
{
    auto bytes = read_capped(path, kMaxImportBytes);
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    if (bytes->size() > kMaxImportBytes) {
        return std::unexpected("file too large for a site list");
    }
    return utf8_lossy(*bytes);
}

std::expected<void, std::string> save_run(platform::App&, std::string id, json::Json run)
{
    auto runs = program_runs();
    if (!runs) {
        return std::unexpected(runs.error());
    }
    return runs->save(id, run);
}

std::expected<std::vector<json::SortedJson>, std::string> list_runs(platform::App&)
{
    auto runs = program_runs();
    if (!runs) {
        return std::unexpected(runs.error());
    }
    return runs->list();
}

std::expected<void, std::string> delete_run(platform::App&, std::string id)
{
    auto runs = program_runs();
    if (!runs) {
        return std::unexpected(runs.error());
    }
    return runs->remove(id);
}

std::expected<void, std::string> delete_all_runs(platform::App&)
{
    auto runs = program_runs();
    if (!runs) {
        return std::unexpected(runs.error());
    }
    return runs->remove_all();
}

std::expected<void, std::string> write_export(CallerPage caller, std::string path, std::string contents)
{
    if (!caller.dialog_chose(path, true)) {
        return std::unexpected("forbidden path: " + path + " was not chosen in a save dialog");
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) {
        return std::unexpected(std::string(std::strerror(errno)));
    }
    file.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    file.close();
    if (!file) {
        return std::unexpected(std::string(std::strerror(errno)));
    }
    return {};
}

std::expected<std::string, std::string> read_import(CallerPage caller, std::string path)
{
    if (!caller.dialog_chose(path, false)) {
        return std::unexpected("forbidden path: " + path + " was not chosen in an open dialog");
    }
    return read_site_list_file(path);
}

} // namespace vessa::desktop
