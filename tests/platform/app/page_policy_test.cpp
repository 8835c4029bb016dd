#include "platform/app/page_policy.hpp"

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

TEST(PagePolicyTest, TheMetaGoesFirstIntoTheHead)
{
    const std::string meta = R"(<meta http-equiv="Content-Security-Policy" content="script-src 'self' &quot;x&quot;">)";
    struct Case {
        const char* html;
        std::string expected;
    };
    const Case cases[] = {
        {"<html><head><title>t</title></head></html>", "<html><head>" + meta + "<title>t</title></head></html>"},
        {"<HTML><HEAD lang=en><script src=a.js></script>", "<HTML><HEAD lang=en>" + meta + "<script src=a.js></script>"},
        {"<body><header>x</header><head>", "<body><header>x</header><head>" + meta},
        {"<p>no head</p>", meta + "<p>no head</p>"},
        {"", meta},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(with_policy_meta(c.html, "script-src 'self' \"x\""), c.expected) << c.html;
    }
}

} // namespace
} // namespace vessa::platform
