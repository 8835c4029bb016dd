// TrayTexts: the six user-visible texts of the tray, as the page sends them in the interface's
// language, and the tooltip built from them on every tick.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/decode.hpp"

namespace vessa::tray {

struct TrayTexts {
    std::string toggle = "Show / Hide Vessa";
    std::string widget = "Mini widget on / off";
    std::string overlay = "Game overlay on / off";
    std::string quit = "Quit";
    // "{latency}" and "{score}" are filled in on every tick.
    std::string tooltip = "Vessa by Tavrin - {latency} - Score {score}";
    // Stands in for the latency when the active target did not answer.
    std::string timeout = "timeout";

    // An object with all six keys as text; other keys are ignored.
    static json::Decoded<TrayTexts> from_json(const json::Json& value);

    friend bool operator==(const TrayTexts&, const TrayTexts&) = default;
};

// The tooltip before the first tick has measured anything.
inline constexpr std::string_view kStartingTooltip = "Vessa by Tavrin - starting up...";

// "23ms" (rounded to a whole number), or the timeout text when there is no latency.
std::string tray_latency_text(const TrayTexts& texts, std::optional<double> latency_ms);

// The tooltip template with every "{latency}" replaced by the latency text, then every "{score}"
// by the score.
std::string tray_tooltip(const TrayTexts& texts, std::optional<double> latency_ms, std::uint8_t score);

} // namespace vessa::tray
