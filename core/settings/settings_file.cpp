#include "core/settings/settings_file.hpp"

#include <cerrno>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "core/common/atomic_write.hpp"
#include "core/common/private_folder.hpp"
#include "core/json/strict_parse.hpp"

namespace vessa::settings {
namespace {

// The whole file, or nothing when it cannot be opened or read (a folder in its place included)
// or is larger than the cap.
std::optional<std::string> read_whole_file(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string text;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > kMaxSettingsFileBytes) {
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    return text;
}

} // namespace

std::string settings_file_text(const AppSettings& settings)
{
    return json::pretty(settings.to_json());
}

Decoded<AppSettings> read_settings_text(std::string_view text)
{
    // The JSON parser would skip a byte-order mark silently; the file is plain UTF-8 without one.
    if (text.starts_with("\xEF\xBB\xBF")) {
        return std::unexpected("the file starts with a byte-order mark");
    }
    auto parsed = json::parse_strict(text);
    if (!parsed) {
        return std::unexpected(std::move(parsed.error()));
    }
    return json::decode<AppSettings>(*parsed);
}

AppSettings load_settings_file(const std::filesystem::path& path)
{
    const auto text = read_whole_file(path);
    if (!text) {
        return default_settings();
    }
    auto settings = read_settings_text(*text);
    return settings ? std::move(*settings) : default_settings();
}

std::expected<void, std::string> save_settings_file(const std::filesystem::path& path, const AppSettings& settings)
{
    if (path.has_parent_path()) {
        if (auto created = create_private_folder(path.parent_path()); !created) {
            return std::unexpected("couldn't create settings directory: " + created.error());
        }
    }
    const std::string text = settings_file_text(settings);
    auto written = write_file_atomically(path, text);
    if (!written) {
        return std::unexpected("couldn't write settings file: " + written.error());
    }
    return {};
}

} // namespace vessa::settings
