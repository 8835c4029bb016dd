#include "core/tray/tray_icon.hpp"
#include "tests/support/source_tree.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace vessa::tray {
namespace {

using monitor::ScoreState;

struct Pixel {
    int red;
    int green;
    int blue;
    int alpha;
    friend bool operator==(const Pixel&, const Pixel&) = default;
};

std::ostream& operator<<(std::ostream& out, const Pixel& pixel)
{
    return out << "(" << pixel.red << ", " << pixel.green << ", " << pixel.blue << ", " << pixel.alpha << ")";
}

Pixel at(const TrayPicture& picture, int column, int row)
{
    const auto offset = static_cast<std::size_t>((row * kTrayIconSize + column) * 4);
    return {picture[offset], picture[offset + 1], picture[offset + 2], picture[offset + 3]};
}

constexpr Pixel kWhite{255, 255, 255, 255};
constexpr Pixel kOutline{11, 11, 18, 255};
constexpr Pixel kGreen{48, 209, 88, 255};
constexpr Pixel kOrange{255, 159, 10, 255};
constexpr Pixel kRed{255, 69, 58, 255};

TEST(TrayIconTest, PictureIs32By32Rgba)
{
    EXPECT_EQ(draw_tray_icon(50, ScoreState::instant).size(), 4096u);
}

// Each row: score, level, column, row, the pixel worked out by hand from the drawing rules.
TEST(TrayIconTest, KeyPixels)
{
    struct Case {
        std::uint8_t score;
        ScoreState level;
        int column;
        int row;
        Pixel expected;
    };
    const Case cases[] = {
        // Corners are outside the rounded square, the soft edge is partly covered.
        {7, ScoreState::instant, 0, 0, {48, 209, 88, 0}},
        {7, ScoreState::instant, 31, 31, {48, 209, 88, 0}},
        {7, ScoreState::instant, 1, 1, {48, 209, 88, 0}},
        {7, ScoreState::instant, 1, 2, {48, 209, 88, 100}},   // d = hypot(5.5, 4.5) - 7
        {7, ScoreState::instant, 2, 1, {48, 209, 88, 100}},
        {7, ScoreState::instant, 2, 2, kGreen},
        // One digit starts at column 10, row 3: "7" has its top row full and its stem in the middle.
        {7, ScoreState::instant, 10, 3, kWhite},
        {7, ScoreState::instant, 21, 3, kWhite},
        {7, ScoreState::instant, 16, 16, kWhite},
        {7, ScoreState::instant, 9, 3, kOutline},
        {7, ScoreState::instant, 8, 3, kOutline},             // two to the left still outlined
        {7, ScoreState::instant, 7, 3, kGreen},               // three to the left is background
        {7, ScoreState::instant, 8, 1, kGreen},               // (2, 2) away is beyond the outline
        {7, ScoreState::instant, 9, 1, kOutline},             // (1, 2) away is within it
        {7, ScoreState::instant, 10, 28, kGreen},             // below the left part of the stem
        {7, ScoreState::instant, 14, 28, kOutline},
        // Two digits of scale 4 start at column 3; the second at 3 + 12 + 2 = 17.
        {99, ScoreState::high_jitter, 3, 3, kWhite},
        {99, ScoreState::high_jitter, 14, 3, kWhite},
        {99, ScoreState::high_jitter, 17, 3, kWhite},
        {99, ScoreState::high_jitter, 28, 3, kWhite},
        {99, ScoreState::high_jitter, 15, 3, kOutline},
        {99, ScoreState::high_jitter, 16, 3, kOutline},
        {99, ScoreState::high_jitter, 8, 10, kOutline},       // the hole of the "9"
        {99, ScoreState::high_jitter, 0, 16, kOrange},
        {99, ScoreState::high_jitter, 31, 16, {255, 159, 10, 255}},
        // Score 100: three digits of scale 3 from column 1 with a gap of 1, a one-pixel outline.
        {100, ScoreState::degraded, 4, 3, kWhite},            // the "1" starts with its middle cell
        {100, ScoreState::degraded, 3, 3, kOutline},
        {100, ScoreState::degraded, 1, 8, kWhite},            // its second row has the left cell
        {100, ScoreState::degraded, 11, 3, kWhite},           // the first "0"
        {100, ScoreState::degraded, 21, 3, kWhite},           // the second "0"
        {100, ScoreState::degraded, 29, 27, kWhite},
        {100, ScoreState::degraded, 10, 3, kOutline},
        {100, ScoreState::degraded, 9, 3, kRed},              // two away: no outline at score 100
        {100, ScoreState::degraded, 2, 7, kOutline},          // diagonal (0, 1) of the "1"'s foot
        {100, ScoreState::degraded, 15, 10, kRed},            // inside the "0", two from its walls
        // Scores above 100 are drawn as 100.
        {255, ScoreState::degraded, 4, 3, kWhite},
        {255, ScoreState::degraded, 9, 3, kRed},
    };
    for (const Case& test : cases) {
        const TrayPicture picture = draw_tray_icon(test.score, test.level);
        EXPECT_EQ(at(picture, test.column, test.row), test.expected)
            << "score " << int(test.score) << " at column " << test.column << ", row " << test.row;
    }
}

TEST(TrayIconTest, OnlyTheColourFollowsTheLevel)
{
    const TrayPicture green = draw_tray_icon(42, ScoreState::instant);
    const TrayPicture red = draw_tray_icon(42, ScoreState::degraded);
    for (int row = 0; row < kTrayIconSize; ++row) {
        for (int column = 0; column < kTrayIconSize; ++column) {
            const Pixel a = at(green, column, row);
            const Pixel b = at(red, column, row);
            EXPECT_EQ(a.alpha, b.alpha);
            if (a == kWhite || a == kOutline) {
                EXPECT_EQ(a, b);
            } else {
                EXPECT_EQ(b, (Pixel{255, 69, 58, a.alpha}));
            }
        }
    }
}

// Whole pictures against the images checked in next to this test (PAM, RGB_ALPHA). Set
// VESSA_UPDATE_GOLDEN=1 to write them afresh after a deliberate change, then look at them.
TEST(TrayIconTest, WholePicturesMatchGoldenImages)
{
    struct Golden {
        std::uint8_t score;
        ScoreState level;
        const char* file;
    };
    const Golden goldens[] = {
        {0, ScoreState::degraded, "score_0_degraded.pam"},
        {7, ScoreState::instant, "score_7_instant.pam"},
        {42, ScoreState::high_jitter, "score_42_high_jitter.pam"},
        {87, ScoreState::instant, "score_87_instant.pam"},
        {99, ScoreState::degraded, "score_99_degraded.pam"},
        {100, ScoreState::instant, "score_100_instant.pam"},
    };
    const std::filesystem::path folder = test::source_path("tests/core/tray/golden");
    const bool update = std::getenv("VESSA_UPDATE_GOLDEN") != nullptr;
    for (const Golden& golden : goldens) {
        const TrayPicture picture = draw_tray_icon(golden.score, golden.level);
        std::ostringstream image;
        image << "P7\nWIDTH 32\nHEIGHT 32\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
        image.write(reinterpret_cast<const char*>(picture.data()), static_cast<std::streamsize>(picture.size()));
        const std::filesystem::path path = folder / golden.file;
        if (update) {
            std::ofstream(path, std::ios::binary) << image.str();
            continue;
        }
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in) << path;
        const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(expected == image.str()) << golden.file << " differs";
    }
}

} // namespace
} // namespace vessa::tray
