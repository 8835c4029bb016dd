#include "core/httptiming/response_head.hpp"

#include <gtest/gtest.h>

namespace vessa::httptiming {
namespace {

TEST(ResponseHeadTest, Heads)
{
    auto head = parse_response_head("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\nbody");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->version, "HTTP/1.1");
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->headers, (HeaderList{{"content-type", "text/html"}}));
    EXPECT_EQ(head->head_len, 44u);

    auto repeated = parse_response_head("HTTP/1.0 301 Moved Permanently now\r\nVia: a\r\n no colon\r\n X-A : b : c \r\nVia:  d\r\n\r\n");
    ASSERT_TRUE(repeated);
    EXPECT_EQ(repeated->status, 301);
    EXPECT_EQ(repeated->headers, (HeaderList{{"via", "a"}, {"x-a", "b : c"}, {"via", "d"}}));
    EXPECT_EQ(header_value(repeated->headers, "via"), "a");
    EXPECT_EQ(header_value(repeated->headers, "Via"), std::nullopt);

    const std::string_view refused[] = {
        "HTTP/1.1 abc OK\r\n\r\n",
        "HTTX/1.1 200 OK\r\n\r\n",
        "HTTP/1.1 70000 Big\r\n\r\n",
        "HTTP/1.1\r\n\r\n",
        "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n",
        "",
    };
    for (auto text : refused) {
        EXPECT_FALSE(parse_response_head(text)) << text;
    }
    // Invalid UTF-8 in a value is replaced, not refused.
    auto lossy = parse_response_head("HTTP/1.1 200 OK\r\nServer: a\xff" "b\r\n\r\n");
    ASSERT_TRUE(lossy);
    EXPECT_EQ(header_value(lossy->headers, "server"), "a\uFFFDb");
}

TEST(ResponseHeadTest, ChunkedBodies)
{
    const std::pair<std::string_view, ChunkedProgress> cases[] = {
        {"5\r\nhello\r\n0\r\n\r\n", {5, true}},
        {"5;ext=1\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", {11, true}},
        {"A\r\n0123456789\r\n", {10, false}},
        {"A\r\n01234", {5, false}},
        {"5\r\nhel", {3, false}},
        {"5\r\nhello", {5, false}},
        {"zz\r\nhello", {0, false}},
        {"", {0, false}},
        {"5", {0, false}},
        // A chunk size that wraps the position arithmetic: the bytes that are there are counted.
        {"ffffffffffffffff\r\nabc", {3, false}},
        {"fffffffffffffff0\r\nabc", {3, false}},
        {"10000000000000000\r\nabc", {0, false}}, // more than 64 bits: not a size
        {"0\r\n", {0, true}},
    };
    for (const auto& [body, expected] : cases) {
        EXPECT_EQ(chunked_body_size(body), expected) << body;
    }
}

} // namespace
} // namespace vessa::httptiming
