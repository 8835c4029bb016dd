// The tray texts the page sends: any text must read as TrayTexts or fail cleanly, and the tooltip
// built from accepted texts must hold no placeholder the template did not bring itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/json/strict_parse.hpp"
#include "core/tray/tray_texts.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = vessa::json::parse_strict(text);
    if (!parsed) {
        return 0;
    }
    auto texts = vessa::tray::TrayTexts::from_json(*parsed);
    if (!texts) {
        return 0;
    }
    const std::string answered = vessa::tray::tray_tooltip(*texts, 12.5, 99);
    const std::string silent = vessa::tray::tray_tooltip(*texts, std::nullopt, 0);
    if (texts->tooltip.find("{score}") != std::string::npos
        && (answered.find("99") == std::string::npos || silent.find('0') == std::string::npos)) {
        std::abort();
    }
    return 0;
}
