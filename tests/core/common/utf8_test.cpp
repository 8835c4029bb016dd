#include "core/common/utf8.hpp"

#include <gtest/gtest.h>

namespace vessa {
namespace {

TEST(Utf8Test, LossyDecoding)
{
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"a\xFF" "b", "a\uFFFD" "b"},
        {"\xC3", "\uFFFD"},
        // A truncated three-byte sequence is one maximal subpart: one replacement.
        {"\xE2\x82" "x", "\uFFFD" "x"},
        // Overlong forms and surrogates are ill-formed byte by byte.
        {"\xC0\xAF", "\uFFFD\uFFFD"},
        {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
        {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
        {std::string("\0a", 2), std::string("\0a", 2)},
    };
    for (const auto& [bytes, expected] : cases) {
        EXPECT_EQ(utf8_lossy(bytes), expected) << bytes;
    }
}

TEST(Utf8Test, TrimsUnicodeSpace)
{
    EXPECT_EQ(trim_unicode_space("  US "), "US");
    EXPECT_EQ(trim_unicode_space("  "), "");
    EXPECT_EQ(trim_unicode_space("\xC2\xA0X\t"), "X");
    EXPECT_EQ(trim_unicode_space("\xE3\x80\x80" "a b\xE2\x80\xA8"), "a b");
    EXPECT_EQ(trim_unicode_space("\xC3\xA9"), "\xC3\xA9");
    // Ill-formed bytes are not space and are never read past.
    EXPECT_EQ(trim_unicode_space(" \xF0\x9F"), "\xF0\x9F");
    EXPECT_EQ(trim_unicode_space("\xE2\x80 "), "\xE2\x80");
}

TEST(Utf8Test, FindsFirstSpace)
{
    EXPECT_FALSE(find_unicode_space("a\xF0"));
    const auto ascii = find_unicode_space("ab c");
    ASSERT_TRUE(ascii);
    EXPECT_EQ(ascii->at, 2u);
    EXPECT_EQ(ascii->length, 1u);
    const auto wide = find_unicode_space("x\xFFy\xE3\x80\x80z");
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->at, 3u);
    EXPECT_EQ(wide->length, 3u);
}

} // namespace
} // namespace vessa
