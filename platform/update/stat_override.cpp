#include "platform/update/stat_override.hpp"

#include "platform/base/capped_file.hpp"

namespace vessa::platform {

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// The first word of `line` (which then holds what follows its blanks), or nothing.
std::string_view take_word(std::string_view& line)
{
    std::size_t length = 0;
    while (length < line.size() && !is_blank(line[length])) {
        ++length;
    }
    const auto word = line.substr(0, length);
    line.remove_prefix(length);
    if (line.empty()) {
        return {};
    }
    while (!line.empty() && is_blank(line.front())) {
        line.remove_prefix(1);
    }
    return word;
}

// A file mode as dpkg writes it: octal, the permission and set-id bits alone.
bool is_mode(std::string_view word)
{
    if (word.empty()) {
        return false;
    }
    unsigned value = 0;
    for (const char c : word) {
        if (c < '0' || c > '7') {
            return false;
        }
        value = value * 8 + static_cast<unsigned>(c - '0');
        if (value > 07777) {
            return false;
        }
    }
    return true;
}

bool line_names(std::string_view line, std::string_view path)
{
    const auto user = take_word(line);
    const auto group = take_word(line);
    const auto mode = take_word(line);
    return !user.empty() && !group.empty() && is_mode(mode) && line == path;
}

} // namespace

bool stat_override_names(std::string_view database, std::string_view path)
{
    if (path.empty()) {
        return false;
    }
    while (!database.empty()) {
        const auto end = database.find('\n');
        if (line_names(database.substr(0, end), path)) {
            return true;
        }
        database = end == std::string_view::npos ? std::string_view() : database.substr(end + 1);
    }
    return false;
}

std::expected<bool, std::string> has_stat_override(const std::filesystem::path& root, std::string_view path)
{
    const auto file_path = root / stat_override_database;
    const auto text = read_capped_file(file_path, stat_override_cap);
    if (!text) {
        if (text.error() == std::errc::no_such_file_or_directory) {
            return false;
        }
        if (text.error() == std::errc::file_too_large) {
            return std::unexpected(file_path.string() + " is larger than " + std::to_string(stat_override_cap) + " bytes");
        }
        return std::unexpected(file_path.string() + ": " + text.error().message());
    }
    return stat_override_names(*text, path);
}

bool helper_grant_turned_off(const std::filesystem::path& running, const PackagedProgram& packaged)
{
    // The cheap questions first: dpkg-query reads every package's file list.
    if (running != packaged.root / packaged.program.relative_path()) {
        return false;
    }
    const auto entry = has_stat_override(packaged.root, packaged.helper.string());
    return entry && *entry && installed_by_package(running, packaged);
}

} // namespace vessa::platform
