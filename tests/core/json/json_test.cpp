#include "core/json/json.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace vessa::json {
namespace {

TEST(JsonWriteTest, FloatsInShortestFormOfTheirWidth)
{
    Json object = Json::object();
    object["a"] = float32(0.85f);
    object["b"] = float32(0.92f);
    object["c"] = float32(1.0f);
    object["d"] = 150.0;
    object["e"] = 2.0;
    object["f"] = std::numeric_limits<double>::quiet_NaN();
    object["g"] = float32(std::numeric_limits<float>::infinity());
    object["h"] = 0.1 + 0.2;
    EXPECT_EQ(compact(object), R"({"a":0.85,"b":0.92,"c":1.0,"d":150.0,"e":2.0,"f":null,"g":null,"h":0.30000000000000004})");
}

TEST(JsonWriteTest, DeclaredOrderKeptAndGenericValuesSorted)
{
    Json record = Json::object();
    record["zeta"] = 1;
    record["alpha"] = Json::object({{"b", 1}, {"a", 2}, {"B", 3}});
    EXPECT_EQ(compact(record), R"({"zeta":1,"alpha":{"b":1,"a":2,"B":3}})");
    EXPECT_EQ(compact(sorted(record)), R"({"alpha":{"B":3,"a":2,"b":1},"zeta":1})");
}

TEST(JsonWriteTest, SortedOrderIsByteOrderForNonAscii)
{
    // U+00E9 starts with byte 0xC3 and must sort after every ASCII key.
    const auto value = sorted(Json::parse(R"({"\u00e9":1,"z":2,"A":3})"));
    EXPECT_EQ(compact(value), "{\"A\":3,\"z\":2,\"\xc3\xa9\":1}");
}

TEST(JsonWriteTest, PrettyHasTwoSpacesAndNoTrailingNewline)
{
    Json record = Json::object();
    record["a"] = Json::array();
    record["b"] = Json::array({1});
    EXPECT_EQ(pretty(record), "{\n  \"a\": [],\n  \"b\": [\n    1\n  ]\n}");
}

TEST(JsonWriteTest, OptionalsOmittedOrNull)
{
    Json record = Json::object();
    put_if(record, "gone", std::optional<int>{});
    put_if(record, "here", std::optional<int>{1});
    put_nullable(record, "none", std::optional<int>{});
    EXPECT_EQ(compact(record), R"({"here":1,"none":null})");
}

} // namespace
} // namespace vessa::json
