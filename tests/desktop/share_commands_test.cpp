#include "desktop/share_commands.hpp"

#include <gtest/gtest.h>

namespace vessa::desktop {
namespace {

TEST(PreviewedReportsTest, KeepsTheNewestTextsByTheirExactBytes)
{
    PreviewedReports previews(2);
    previews.remember(R"({"a":1})");
    previews.remember(R"({"b":2})");
    previews.remember(R"({"a":1})"); // already there: nothing is forgotten for it
    EXPECT_TRUE(previews.contains(R"({"a":1})"));
    EXPECT_TRUE(previews.contains(R"({"b":2})"));
    EXPECT_FALSE(previews.contains(R"({"a": 1})"));

    previews.remember(R"({"c":3})");
    EXPECT_FALSE(previews.contains(R"({"a":1})"));
    EXPECT_TRUE(previews.contains(R"({"b":2})"));
    EXPECT_TRUE(previews.contains(R"({"c":3})"));
}

} // namespace
} // namespace vessa::desktop
