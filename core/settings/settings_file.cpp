#include "core/settings/settings_file.hpp"

#include "core/common/atomic_write.hpp"
#include "core/common/private_folder.hpp"
#include "core/json/strict_parse.hpp"
#include "platform/base/capped_file.hpp"

namespace vessa::settings {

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
    // A file that cannot be read, or is larger than any settings file, counts as none.
    const auto text = read_capped_file(path, kMaxSettingsFileBytes);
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
