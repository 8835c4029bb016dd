#include "core/json/strict_parse.hpp"

#include <gtest/gtest.h>

namespace vessa::json {
namespace {

TEST(StrictParseTest, AcceptsOrdinaryJsonKeepingKeyOrder)
{
    const auto parsed = parse_strict(R"({"b":[1,-2,3.5,"x",null,true],"a":{"c":{}}})");
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    EXPECT_EQ(compact(*parsed), R"({"b":[1,-2,3.5,"x",null,true],"a":{"c":{}}})");
    EXPECT_TRUE((*parsed)["b"][0].is_number_unsigned());
    EXPECT_TRUE((*parsed)["b"][1].is_number_integer());
}

TEST(StrictParseTest, RefusesDuplicateKeysAtAnyDepth)
{
    const auto top = parse_strict(R"({"a":1,"a":2})");
    ASSERT_FALSE(top.has_value());
    EXPECT_EQ(top.error(), "duplicate field `a`");

    const auto nested = parse_strict(R"({"x":[{"k":1},{"k":2,"k":3}]})");
    ASSERT_FALSE(nested.has_value());
    EXPECT_EQ(nested.error(), "duplicate field `k`");

    // The same key in sibling objects is fine.
    EXPECT_TRUE(parse_strict(R"([{"k":1},{"k":2}])").has_value());
}

TEST(StrictParseTest, RefusesBrokenAndOutOfRangeInput)
{
    for (const char* text : {"", "{", "{\"a\":}", "[1,]", "{'a':1}", "01", "NaN", "1e400", "{} x", "\"\xff\""}) {
        EXPECT_FALSE(parse_strict(text).has_value()) << text;
    }
}

TEST(StrictParseTest, RefusesExcessiveNesting)
{
    const std::string deep(kMaxDepth + 1, '[');
    const auto parsed = parse_strict(deep + std::string(kMaxDepth + 1, ']'));
    ASSERT_FALSE(parsed.has_value());
    EXPECT_NE(parsed.error().find("nesting"), std::string::npos);
    EXPECT_TRUE(parse_strict(std::string(kMaxDepth, '[') + std::string(kMaxDepth, ']')).has_value());
}

} // namespace
} // namespace vessa::json
