// The tray icon's picture: the health score's digits, white with a dark outline, on a rounded
// square in the colour of the score's state. Pure pixels, so the desktop side only hands them to
// the tray host.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/monitor/vessa_score.hpp"

namespace vessa::tray {

inline constexpr int kTrayIconSize = 32;
inline constexpr std::size_t kTrayIconBytes = kTrayIconSize * kTrayIconSize * 4;

// 8-bit RGBA, row by row from the top.
using TrayPicture = std::array<std::uint8_t, kTrayIconBytes>;

// Digits of 3 x 5 cells: five rows from the top; bit 2 is the left cell, bit 0 the right one.
inline constexpr std::array<std::array<std::uint8_t, 5>, 10> tray_digit_font{{
    {7, 5, 5, 5, 7},
    {2, 6, 2, 2, 7},
    {7, 1, 7, 4, 7},
    {7, 1, 7, 1, 7},
    {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7},
    {7, 4, 7, 5, 7},
    {7, 1, 2, 2, 2},
    {7, 5, 7, 5, 7},
    {7, 5, 7, 1, 7},
}};

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

// Green for "instant", orange for "highJitter", red for "degraded".
Rgb tray_level_colour(monitor::ScoreState level);

// The picture for `score` (scores above 100 are drawn as 100) at `level`.
TrayPicture draw_tray_icon(std::uint8_t score, monitor::ScoreState level);

} // namespace vessa::tray
