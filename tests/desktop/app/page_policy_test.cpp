#include "desktop/app/page_policy.hpp"

#include <gtest/gtest.h>

namespace vessa::platform {
namespace {

TEST(PagePolicyTest, OwnOriginOnlyAndNothingInline)
{
    const std::string policy = page_content_policy({"ws://127.0.0.1:4000"});
    for (const char* directive : {"default-src 'none';", "script-src 'self';", "style-src 'self';", "font-src 'self';",
             "connect-src 'self' ws://127.0.0.1:4000;", "object-src 'none';", "frame-src 'none';",
             "frame-ancestors 'none';", "base-uri 'none';"}) {
        EXPECT_NE(policy.find(directive), std::string::npos) << directive;
    }
    EXPECT_EQ(policy.find("unsafe"), std::string::npos);
    EXPECT_NE(page_content_policy().find("connect-src 'self';"), std::string::npos);
}

// Both transports put their markup (the policy meta, the bridge script) first into the head.
TEST(PagePolicyTest, MarkupGoesFirstIntoTheHeadNotTheHeader)
{
    struct Case {
        const char* html;
        const char* expected;
    };
    const Case cases[] = {
        {"<html><head><title>t</title></head></html>", "<html><head><X><title>t</title></head></html>"},
        {"<HTML><HEAD lang=en><script src=a.js></script>", "<HTML><HEAD lang=en><X><script src=a.js></script>"},
        {"<head\n><p>", "<head\n><X><p>"},
        {"<body><header>x</header><head>", "<body><header>x</header><head><X>"},
        {"<html><body><header>x</header></body></html>", "<X><html><body><header>x</header></body></html>"},
        {"<headline><head", "<X><headline><head"},
        {"<p>no head</p>", "<X><p>no head</p>"},
        {"", "<X>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(insert_first_in_head(c.html, "<X>"), c.expected) << c.html;
    }
}

TEST(PagePolicyTest, TheMetaGoesFirstIntoTheHead)
{
    const std::string meta = R"(<meta http-equiv="Content-Security-Policy" content="script-src 'self' &quot;x&quot;">)";
    EXPECT_EQ(with_policy_meta("<html><head><title>t</title></head></html>", "script-src 'self' \"x\""),
        "<html><head>" + meta + "<title>t</title></head></html>");
}

} // namespace
} // namespace vessa::platform
