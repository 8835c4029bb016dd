#include "core/tray/tray_icon.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vessa::tray {
namespace {

constexpr Rgb kOutline{11, 11, 18};
constexpr int kDigitTop = 3;
constexpr int kCellHeight = 5;

using DigitMask = std::array<bool, kTrayIconSize * kTrayIconSize>;

// Alpha of the rounded square (half-size 16 minus a 7-pixel corner radius) with a one-pixel soft
// edge, from the signed distance to its border. The float width is part of the picture: the
// golden images depend on it.
std::uint8_t background_alpha(int column, int row)
{
    const float dx = std::fabs(static_cast<float>(column) + 0.5f - 16.0f) - 9.0f;
    const float dy = std::fabs(static_cast<float>(row) + 0.5f - 16.0f) - 9.0f;
    const float distance = std::hypot(std::max(dx, 0.0f), std::max(dy, 0.0f))
        + std::min(std::max(dx, dy), 0.0f) - 7.0f;
    const float coverage = std::clamp(0.5f - distance, 0.0f, 1.0f);
    return static_cast<std::uint8_t>(255.0f * coverage);
}

std::vector<int> digits_of(int score)
{
    if (score >= 100) {
        return {1, 0, 0};
    }
    if (score >= 10) {
        return {score / 10, score % 10};
    }
    return {score};
}

DigitMask digit_mask(int score)
{
    const std::vector<int> digits = digits_of(score);
    const bool three_digits = digits.size() == 3;
    const int scale = three_digits ? 3 : 4;
    const int gap = three_digits ? 1 : 2;
    const int count = static_cast<int>(digits.size());
    const int width = count * 3 * scale + (count - 1) * gap;
    const int first_column = (kTrayIconSize - width) / 2;

    DigitMask mask{};
    for (int index = 0; index < count; ++index) {
        const int left = first_column + index * (3 * scale + gap);
        const auto& rows = tray_digit_font[static_cast<std::size_t>(digits[static_cast<std::size_t>(index)])];
        for (int cell_row = 0; cell_row < 5; ++cell_row) {
            for (int cell_column = 0; cell_column < 3; ++cell_column) {
                if ((rows[static_cast<std::size_t>(cell_row)] & (4 >> cell_column)) == 0) {
                    continue;
                }
                for (int y = 0; y < kCellHeight; ++y) {
                    for (int x = 0; x < scale; ++x) {
                        const int column = left + cell_column * scale + x;
                        const int row = kDigitTop + cell_row * kCellHeight + y;
                        if (column >= 0 && column < kTrayIconSize && row >= 0 && row < kTrayIconSize) {
                            mask[static_cast<std::size_t>(row * kTrayIconSize + column)] = true;
                        }
                    }
                }
            }
        }
    }
    return mask;
}

// Whether a mask pixel lies within the outline's reach of (column, row).
bool near_mask(const DigitMask& mask, int column, int row, int reach, int reach_squared)
{
    for (int oy = -reach; oy <= reach; ++oy) {
        for (int ox = -reach; ox <= reach; ++ox) {
            if (ox * ox + oy * oy > reach_squared) {
                continue;
            }
            const int x = column + ox;
            const int y = row + oy;
            if (x < 0 || x >= kTrayIconSize || y < 0 || y >= kTrayIconSize) {
                continue;
            }
            if (mask[static_cast<std::size_t>(y * kTrayIconSize + x)]) {
                return true;
            }
        }
    }
    return false;
}

void put(TrayPicture& picture, int column, int row, Rgb colour, std::uint8_t alpha)
{
    const auto offset = static_cast<std::size_t>((row * kTrayIconSize + column) * 4);
    picture[offset] = colour.red;
    picture[offset + 1] = colour.green;
    picture[offset + 2] = colour.blue;
    picture[offset + 3] = alpha;
}

} // namespace

Rgb tray_level_colour(monitor::ScoreState level)
{
    switch (level) {
    case monitor::ScoreState::instant: return {48, 209, 88};
    case monitor::ScoreState::high_jitter: return {255, 159, 10};
    case monitor::ScoreState::degraded: return {255, 69, 58};
    }
    return {255, 69, 58};
}

TrayPicture draw_tray_icon(std::uint8_t score, monitor::ScoreState level)
{
    const int drawn_score = std::min<int>(score, 100);
    const DigitMask mask = digit_mask(drawn_score);
    // Three digits stand closer together, so their outline is thinner.
    const int reach = drawn_score >= 100 ? 1 : 2;
    const int reach_squared = drawn_score >= 100 ? 2 : 5;
    const Rgb colour = tray_level_colour(level);

    TrayPicture picture{};
    for (int row = 0; row < kTrayIconSize; ++row) {
        for (int column = 0; column < kTrayIconSize; ++column) {
            if (mask[static_cast<std::size_t>(row * kTrayIconSize + column)]) {
                put(picture, column, row, {255, 255, 255}, 255);
            } else if (near_mask(mask, column, row, reach, reach_squared)) {
                put(picture, column, row, kOutline, 255);
            } else {
                put(picture, column, row, colour, background_alpha(column, row));
            }
        }
    }
    return picture;
}

} // namespace vessa::tray
