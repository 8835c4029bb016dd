#include "platform/base/base64.hpp"

#include <gtest/gtest.h>

namespace vessa {
namespace {

TEST(Base64Strict, DecodesOnlyTheOneCanonicalText)
{
    struct Case {
        std::string_view text;
        std::optional<std::string_view> bytes;
    };
    const Case cases[] = {
        {"", ""},
        {"Zg==", "f"},
        {"Zm8=", "fo"},
        {"Zm9v", "foo"},
        {"+/+/", "\xfb\xff\xbf"},
        {"Zh==", std::nullopt},       // non-zero pad bits
        {"Zm9=", std::nullopt},       // non-zero pad bits
        {"Zg", std::nullopt},         // padding missing
        {"Zm8", std::nullopt},
        {"-_-_", std::nullopt},       // URL-safe alphabet
        {"Zm9v\nZm9v", std::nullopt}, // line break
        {"Zm9v Zm9v", std::nullopt},
        {"Zg=A", std::nullopt},       // padding inside
        {"====", std::nullopt},
        {"Z===", std::nullopt},
        {"Zg==Zg==", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto decoded = decode_base64_strict(c.text);
        if (c.bytes) {
            ASSERT_TRUE(decoded) << c.text << ": " << decoded.error();
            EXPECT_EQ(*decoded, *c.bytes) << c.text;
        } else {
            EXPECT_FALSE(decoded) << c.text;
        }
    }
}

TEST(Base64Strict, EncodesWhatItDecodes)
{
    std::string all;
    for (int i = 0; i < 256; ++i) {
        all.push_back(static_cast<char>(i));
        const auto text = encode_base64(all);
        ASSERT_EQ(decode_base64_strict(text), all) << i;
    }
    EXPECT_EQ(encode_base64("fo"), "Zm8=");
}

} // namespace
} // namespace vessa
