#include "core/common/printable_text.hpp"

#include <gtest/gtest.h>

namespace vessa {
namespace {

TEST(PrintableTextTest, DropsControlCharactersWithoutCountingThem)
{
    EXPECT_EQ(printable_prefix("a\x01" "b\tc\x7F" "d", 3), "abc");
    EXPECT_EQ(printable_prefix("\xC2\x80\xC2\x9F\xC2\xA0x", 5), "\xC2\xA0x"); // C1 controls go, U+00A0 stays
    EXPECT_EQ(printable_prefix("\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", 2), "\xE2\x82\xAC\xE2\x82\xAC");
}

TEST(PrintableTextTest, TrimsAndGivesNothingForAnEmptyResult)
{
    EXPECT_EQ(printable_text("  Home Router \n", 120), "Home Router");
    EXPECT_EQ(printable_text("abc   def", 4), "abc");
    EXPECT_FALSE(printable_text(" \x01\x02 ", 120));
    EXPECT_FALSE(printable_text("", 10));
}

TEST(PrintableTextTest, KeepsIllFormedInputValid)
{
    EXPECT_EQ(printable_prefix("a\xFF" "b", 10), "a\xEF\xBF\xBD" "b");
}

} // namespace
} // namespace vessa
