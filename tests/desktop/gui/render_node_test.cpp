#include <gtest/gtest.h>

#include <fstream>

#include "desktop/gui/render_node.hpp"
#include "tests/support/temp_dir.hpp"

namespace vessa::platform::gui {
namespace {

// A DRM folder as the kernel fills it: the display server's card nodes, a render node per card
// that can draw, and the by-path links. Only a render node counts.
TEST(RenderNode, OnlyARenderNodeMeansAGraphicsDevice)
{
    const std::vector<std::pair<std::vector<std::string>, bool>> cases = {
        {{}, false},
        {{"card0"}, false},
        {{"card0", "by-path"}, false},
        {{"card0", "renderD128"}, true},
        {{"renderD129"}, true},
    };
    for (const auto& [entries, expected] : cases) {
        test::TempDir devices;
        for (const auto& name : entries) {
            std::ofstream(devices.path() / name).put('\0');
        }
        EXPECT_EQ(has_render_node(devices.path()), expected) << (entries.empty() ? "(empty)" : entries.back());
    }
}

TEST(RenderNode, NoDrmFolderMeansNone)
{
    test::TempDir home;
    EXPECT_FALSE(has_render_node(home.path() / "dri"));
}

} // namespace
} // namespace vessa::platform::gui
