// The settings reader on arbitrary file contents: must never crash, and whatever it accepts must
// be written so that it reads back to the same settings and writes to the same bytes again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/settings/settings_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vessa::settings;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto settings = read_settings_text(text);
    if (!settings) {
        return 0;
    }
    const auto written = settings_file_text(*settings);
    auto again = read_settings_text(written);
    if (!again || !(*again == *settings) || settings_file_text(*again) != written) {
        std::abort();
    }
    return 0;
}
