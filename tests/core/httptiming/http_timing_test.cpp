#include "core/httptiming/http_timing.hpp"
#include "core/net/web_url.hpp"

#include <gtest/gtest.h>

namespace vessa::httptiming {
namespace {

TEST(HttpTimingTest, RequestBytes)
{
    const std::pair<std::string, std::string> cases[] = {
        {"https://example.com/a?b=c#frag", "GET /a?b=c HTTP/1.1\r\nHost: example.com\r\n"},
        {"http://[2001:db8::1]/", "GET / HTTP/1.1\r\nHost: [2001:db8::1]\r\n"},
        {"http://[2001:db8::1]:8080/", "GET / HTTP/1.1\r\nHost: [2001:db8::1]:8080\r\n"},
        {"https://example.com:443", "GET / HTTP/1.1\r\nHost: example.com\r\n"},
    };
    for (const auto& [input, start] : cases) {
        const auto request = timing_request(*net::parse_web_url(input));
        EXPECT_TRUE(request.starts_with(start)) << request;
        EXPECT_TRUE(request.ends_with("\r\nAccept: */*\r\nAccept-Encoding: identity\r\nConnection: close\r\n\r\n"));
        EXPECT_NE(request.find("VessaHttpTiming/1"), std::string::npos);
    }
}

TEST(HttpTimingTest, SelectedHeaders)
{
    const HeaderList headers{{"via", "1.1 a"}, {"set-cookie", "x"}, {"content-type", "text/html"},
        {"set-cookie", "y"}, {"via", "1.1 b"}, {"age", std::string(300, 'a')}, {"server", "s"}};
    const auto selected = selected_headers(headers);
    ASSERT_EQ(selected.size(), 4u);
    EXPECT_EQ(selected[0], (Header{"content-type", "text/html"}));
    EXPECT_EQ(selected[1].name, "age");
    EXPECT_EQ(selected[1].value.size(), 200u);
    EXPECT_EQ(selected[2], (Header{"via", "1.1 a"}));
    EXPECT_EQ(selected[3], (Header{"via", "1.1 b"}));
}

} // namespace
} // namespace vessa::httptiming
