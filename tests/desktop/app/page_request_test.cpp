#include <gtest/gtest.h>

#include "desktop/app/local_instance.hpp"
#include "desktop/app/page_bridge.hpp"
#include "desktop/app/page_request.hpp"

namespace vessa::platform {
namespace {

TEST(PageRequest, ReadsCallsAndRefusesMalformedOnes)
{
    auto call = parse_page_request(R"({"id":7,"cmd":"tool_mtr_start","args":{"onEvent":"__CHANNEL__:3"},"channels":[3]})");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->id, 7u);
    EXPECT_EQ(call->command, "tool_mtr_start");
    EXPECT_EQ(call->arguments["onEvent"], "__CHANNEL__:3");
    EXPECT_EQ(call->channels, std::vector<std::uint64_t>{3});

    auto bare = parse_page_request(R"({"cmd":"get_ping_mode"})");
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->id);
    EXPECT_EQ(json::compact(bare->arguments), "{}");

    // Arguments that are not an object still reach the dispatcher, which names the problem.
    auto null_args = parse_page_request(R"({"cmd":"x","args":null})");
    ASSERT_TRUE(null_args);
    EXPECT_TRUE(null_args->arguments.is_null());

    for (const char* text : {"", "[]", "{}", R"({"cmd":""})", R"({"cmd":5})", R"({"cmd":"x","id":-1})",
             R"({"cmd":"x","id":1.5})", R"({"cmd":"x","channels":"3"})", R"({"cmd":"x","channels":[-3]})",
             R"({"cmd":"x","cmd":"y"})", R"({"cmd":"x")"}) {
        EXPECT_FALSE(parse_page_request(text)) << text;
    }
}

TEST(HandOver, RoundTripsAndRefusesDamagedMessages)
{
    const std::vector<std::string> arguments = {"vessa", "--mini", "", std::string("a\0b", 3)};
    const std::string bytes = encode_hand_over(arguments);
    EXPECT_EQ(decode_hand_over(bytes), arguments);
    EXPECT_FALSE(decode_hand_over(bytes.substr(0, bytes.size() - 1)));
    EXPECT_FALSE(decode_hand_over(bytes + "x"));
    EXPECT_FALSE(decode_hand_over(std::string("\xff\xff\xff\x7f", 4)));
    EXPECT_EQ(decode_hand_over(std::string(4, '\0')), std::vector<std::string>{});
}

TEST(HandOver, TheRunningInstancesAnswerReachesTheTerminalAsOnePlainLine)
{
    EXPECT_EQ(printable_answer("Open http://127.0.0.1:5/?token=ab"), "Open http://127.0.0.1:5/?token=ab");
    EXPECT_EQ(printable_answer("a\x1b]0;title\x07" "b\r\nc\x7f\td"), "a]0;titlebcd");
    EXPECT_EQ(printable_answer("Vessa \xc3\xa9"), "Vessa \xc3\xa9");
    EXPECT_EQ(printable_answer(std::string(kMaxHandOverAnswerBytes + 10, 'x')).size(), kMaxHandOverAnswerBytes);
}

TEST(Opener, OpensOnlyWebMailAndPhoneAddresses)
{
    for (const char* url : {"https://example.org/", "http://example.org", "mailto:a@b.c", "tel:+123"}) {
        EXPECT_TRUE(is_openable_url(url)) << url;
    }
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "vessa://app/", "-https://x", " https://x",
             "http:/x", "HTTPS://x", "Http://x", "MAILTO:a@b.c", "ftp://x", ""}) {
        EXPECT_FALSE(is_openable_url(url)) << url;
    }
}

} // namespace
} // namespace vessa::platform
