#include "core/holdtest/hold_target.hpp"

#include <string>

#include <gtest/gtest.h>

namespace vessa::holdtest {
namespace {

using namespace std::chrono_literals;

TEST(HoldTargetTest, ValidatesRequestPaths)
{
    const std::string longest = "/" + std::string(511, 'a');
    const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
        {std::nullopt, "/"},
        {"", "/"},
        {"  \t ", "/"},
        {"  /a?b=1  ", "/a?b=1"},
        {"/%2e%2e/../x", "/%2e%2e/../x"},
        {longest, longest},
        {longest + "a", std::nullopt},
        {"a/b", std::nullopt},
        {"/a b", std::nullopt},
        {"/caf\xc3\xa9", std::nullopt},
        {"/tab\there", std::nullopt},
        {"/del\x7f", std::nullopt},
    };
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(path.value_or("(none)"));
        const auto accepted = validate_hold_path(path);
        if (expected) {
            ASSERT_TRUE(accepted);
            EXPECT_EQ(*accepted, *expected);
        } else {
            ASSERT_FALSE(accepted);
            EXPECT_EQ(accepted.error(), "bad_path");
        }
    }
}

TEST(HoldTargetTest, FollowsOnlySameHostHttpsRedirects)
{
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"next", "/dir/next"},
        {"/x?y=1#frag", "/x?y=1"},
        {"/x?", "/x?"},
        {"//site.example/s", "/s"},
        {"https://site.example:443/p", "/p"},
        {"https://SITE.example/upper", "/upper"},
        {"https://other.example/p", std::nullopt},
        {"http://site.example/p", std::nullopt},
        {"https://site.example:8443/p", std::nullopt},
        {"https://site.example/a b", "/a%20b"},
        {"ftp://site.example/", std::nullopt},
    };
    for (const auto& [target, expected] : cases) {
        SCOPED_TRACE(target);
        EXPECT_EQ(hold_url("site.example", "/dir/page", target), expected);
    }
    EXPECT_EQ(hold_url("2001:db8::1", "/a", "/b"), "/b");
    EXPECT_EQ(hold_url("2001:db8::1", "/a", "https://[2001:db8::2]/b"), std::nullopt);
}

TEST(HoldTargetTest, AgentAndLargePath)
{
    EXPECT_EQ(hold_user_agent("speed.cloudflare.com"), kSiblingAgent);
    EXPECT_EQ(hold_user_agent("unlisted.example"), kBrowserAgent);
    EXPECT_EQ(kBrowserAgent.size(), 111u);
    EXPECT_EQ(large_path_for("speed.cloudflare.com"), "/__down?bytes=1000000");
    EXPECT_EQ(large_path_for("x.speed.cloudflare.com"), std::nullopt);
    EXPECT_EQ(large_path_for("SPEED.cloudflare.com"), std::nullopt);
}

TEST(HoldTargetTest, CooldownAdmitsAHostOnceIn600Seconds)
{
    HoldCooldowns cooldowns;
    const Instant t = MonotonicClock::now();
    EXPECT_TRUE(cooldowns.admit("a.example", t));
    EXPECT_FALSE(cooldowns.admit("a.example", t + 599s));
    EXPECT_FALSE(cooldowns.admit("a.example", t + 599'999ms));
    EXPECT_TRUE(cooldowns.admit("b.example", t + 1s));
    EXPECT_TRUE(cooldowns.admit("A.example", t + 1s)); // hosts are compared byte for byte
    EXPECT_TRUE(cooldowns.admit("a.example", t + 600s));
    EXPECT_FALSE(cooldowns.admit("a.example", t + 1'199s)); // the new admission counts from 600 s
    EXPECT_TRUE(cooldowns.admit("a.example", t + 1'200s));
}

TEST(HoldTargetTest, RefusalReport)
{
    const auto refusal = cooldown_refusal(" Odd Host ");
    const auto json = to_json(refusal);
    EXPECT_EQ(json::compact(json),
        R"({"site":" Odd Host ","path":"","address":null,"result":{"code":null,"resetLater":false,"totalBytes":0,)"
        R"("controlsOk":0,"controls":0},"connections":[],"exchanges":[],"timeline":[],"ms":0,"error":"cooldown"})");
    const std::string host = "cooldown-" + std::to_string(MonotonicClock::now().time_since_epoch().count()) + ".example";
    EXPECT_EQ(check_hold_cooldown(host), std::nullopt);
    const auto second = check_hold_cooldown(host);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->error, "cooldown");
}

} // namespace
} // namespace vessa::holdtest
