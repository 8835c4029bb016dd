#include "core/explorer/aggregate_shape.hpp"

#include <gtest/gtest.h>

#include "core/explorer/explorer_aggregate.hpp"

namespace vessa::explorer {
namespace {

std::string nested(std::size_t levels)
{
    // The top-level object, its countries array, then arrays inside: `levels` in all.
    return R"({"groups":[],"countries":)" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
}

TEST(AggregateShapeTest, AcceptsBothFormsAndAnyElements)
{
    for (const std::string& body : std::initializer_list<std::string>{
             R"({"countries":[],"groups":[]})",
             R"({"groups":[{"a":1}],"countries":[1,"x",null,true,[[]],{"k":[]}]})",
             R"( {"x":{"countries":5},"countries":[],"y":null,"groups":[],"z":[1]} )",
             R"({"countr\u0069es":[],"groups":[]})",
             "[[],[]]",
             "\n\t[ [1] , [ {} ] ]\r\n",
             nested(127)}) {
        const auto shape = parse_aggregate_shape(body);
        EXPECT_TRUE(shape) << body.substr(0, 80) << ": " << (shape ? "" : shape.error());
    }
}

TEST(AggregateShapeTest, RefusesWhatIsNotTheShape)
{
    struct Case {
        std::string body;
        std::string error_part;
    };
    const Case cases[] = {
        {"{}", "missing field `countries`"},
        {R"({"groups":[]})", "missing field `countries`"},
        {R"({"countries":[]})", "missing field `groups`"},
        {R"({"countries":[],"groups":[],"groups":[]})", "duplicate field `groups`"},
        {R"({"countries":null,"groups":[]})", "invalid type"},
        {R"({"countries":{},"groups":[]})", "invalid type"},
        {R"({"countries":3,"groups":[]})", "invalid type"},
        {"[[]]", "invalid length 1"},
        {"[]", "invalid length 0"},
        {"[[],[],[]]", "trailing characters"},
        {"[[],{}]", "invalid type"},
        {R"("text")", "invalid type"},
        {"42", "invalid type"},
        {"true", "invalid type"},
        {"null", "invalid type"},
        {"", ""},
        {"   ", ""},
        {R"({"countries":[],"groups":[]} x)", ""},
        {R"({"countries":[],"groups":[],})", ""},
        {nested(128), "recursion limit exceeded"},
    };
    for (const Case& c : cases) {
        const auto shape = parse_aggregate_shape(c.body);
        ASSERT_FALSE(shape) << c.body.substr(0, 80);
        EXPECT_NE(shape.error().find(c.error_part), std::string::npos) << c.body.substr(0, 80) << ": " << shape.error();
        EXPECT_FALSE(shape.error().empty());
    }
}

TEST(AggregateCountry, NormalisedToTwoLetters)
{
    EXPECT_EQ(normalize_aggregate_country(" ir "), "IR");
    EXPECT_EQ(normalize_aggregate_country("De"), "DE");
    for (std::optional<std::string> other : {std::optional<std::string>{}, std::optional<std::string>{"irn"},
             std::optional<std::string>{"i1"}, std::optional<std::string>{""}, std::optional<std::string>{"  "},
             std::optional<std::string>{"\u00e9e"}}) {
        EXPECT_EQ(normalize_aggregate_country(other), std::nullopt) << other.value_or("<none>");
    }
}

TEST(AggregateCountry, NoHostContactsNothingAndCachesNothing)
{
    AggregateCache cache;
    const auto now = std::chrono::steady_clock::now();
    const auto answer = aggregate_for(cache, {}, std::nullopt, now);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), "no host");
    EXPECT_EQ(cache.fresh("", now), std::nullopt);
    cache.store("IR", now, "text");
    EXPECT_EQ(cache.fresh("IR", now + std::chrono::milliseconds(299'999)), "text");
    EXPECT_EQ(cache.fresh("IR", now + std::chrono::seconds(300)), std::nullopt);
    EXPECT_EQ(aggregate_for(cache, {}, "IR", now + std::chrono::seconds(10)), "text");
}

} // namespace
} // namespace vessa::explorer
