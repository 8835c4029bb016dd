#include "core/ping/echo_records.hpp"

#include <gtest/gtest.h>

#include "core/json/strict_parse.hpp"

namespace vessa {
namespace {

json::Decoded<PingOptions> options_from(std::string_view text)
{
    return PingOptions::from_json(*json::parse_strict(text));
}

TEST(EchoRecordsTest, PingOptionsAbsentNullAndGiven)
{
    EXPECT_EQ(options_from("{}"), PingOptions{});
    EXPECT_EQ(options_from(R"({"size": null, "ttl": null, "timeoutMs": null, "other": 5})"), PingOptions{});
    EXPECT_EQ(options_from(R"({"size": 0, "ttl": 1, "dontFragment": true, "timeoutMs": 60000})"),
        (PingOptions{.size = 0, .ttl = 1, .dont_fragment = true, .timeout_ms = 60'000}));
}

TEST(EchoRecordsTest, PingOptionsRefuseWrongValuesNamingTheKey)
{
    const auto not_bool = options_from(R"({"dontFragment": null})");
    ASSERT_FALSE(not_bool);
    EXPECT_NE(not_bool.error().find("`dontFragment`"), std::string::npos) << not_bool.error();

    const auto too_big = options_from(R"({"ttl": 256})");
    ASSERT_FALSE(too_big);
    EXPECT_NE(too_big.error().find("`ttl`"), std::string::npos) << too_big.error();

    // Only an object: neither a text nor the positional array form that settings records accept.
    for (const std::string_view text : {R"("fast")", "[]", "[56, 64, false, 1000]", "null"}) {
        const auto not_object = options_from(text);
        ASSERT_FALSE(not_object) << text;
        EXPECT_NE(not_object.error().find("struct PingOptions"), std::string::npos) << not_object.error();
    }
}

TEST(EchoRecordsTest, TracerouteHopAlwaysWritesAllFourKeys)
{
    EXPECT_EQ(json::compact(TracerouteHop{.ttl = 3}.to_json()), R"({"ttl":3,"ip":null,"rttMs":null,"reached":false})");
    EXPECT_EQ(json::compact(TracerouteHop{.ttl = 7, .ip = "1.1.1.1", .rtt_ms = 0.0, .reached = true}.to_json()),
        R"({"ttl":7,"ip":"1.1.1.1","rttMs":0.0,"reached":true})");
}

} // namespace
} // namespace vessa
