#include "core/wol/wake_on_lan.hpp"

#include <gtest/gtest.h>

#include "core/runtime/runtime.hpp"

namespace vessa::wol {
namespace {

TEST(WakeOnLanTest, MacAddressesAreReadInEveryUsualSpelling)
{
    const MacAddress expected{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e};
    for (const std::string_view text : {"00:1A:2B:3C:4D:5E", "00-1a-2b-3c-4d-5e", "001a.2b3c.4d5e", "00 1a 2b 3c 4d 5e",
             "001A2B3C4D5E", " 00:1a:2b:3c:4d:5e "}) {
        EXPECT_EQ(parse_mac(text), expected) << text;
    }
    for (const std::string_view text : {"00:1a:2b:3c:4d", "00\t1a\t2b\t3c\t4d\t5e", "00:1a:2b:3c:4d:5e:6f", "00:1a:2b:3c:4d:5g",
             "", "::::"}) {
        EXPECT_FALSE(parse_mac(text)) << text;
    }
}

TEST(WakeOnLanTest, TheMagicPacketIsSixOnesBytesThenSixteenCopiesAndThePassword)
{
    const MacAddress mac{1, 2, 3, 4, 5, 6};
    const auto plain = magic_packet(mac, std::nullopt);
    ASSERT_EQ(plain.size(), 102u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(plain[i], 0xFF);
    }
    for (int copy = 0; copy < 16; ++copy) {
        EXPECT_TRUE(std::equal(mac.begin(), mac.end(), plain.begin() + 6 + 6 * copy)) << copy;
    }
    const auto with_password = magic_packet(mac, MacAddress{0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff});
    ASSERT_EQ(with_password.size(), 108u);
    EXPECT_EQ(with_password[102], 0xaa);
    EXPECT_EQ(with_password[107], 0xff);
}

TEST(WakeOnLanTest, TheRequestIsReadLeniently)
{
    const auto full = json::decode<WolRequest>(
        json::Json::parse(R"({"mac":"aa:bb:cc:dd:ee:ff","broadcast":"10.0.0.255","port":7,"secureOn":null,"x":1})"));
    ASSERT_TRUE(full) << full.error();
    EXPECT_EQ(full->broadcast, "10.0.0.255");
    EXPECT_EQ(full->port, 7);
    EXPECT_FALSE(full->secureOn);
    EXPECT_FALSE(json::decode<WolRequest>(json::Json::parse(R"({"broadcast":"10.0.0.255"})")));
    EXPECT_FALSE(json::decode<WolRequest>(json::Json::parse(R"({"mac":"aa","port":70000})")));
}

// The checks that fail before anything is sent, in their order.
TEST(WakeOnLanTest, BadInputIsReportedInsideTheResult)
{
    struct Case {
        WolRequest request;
        std::string error;
    };
    const Case cases[] = {
        {{"00:11:22:33:44", std::nullopt, std::nullopt, std::nullopt}, "bad_mac"},
        {{"00:11:22:33:44", "nonsense", std::nullopt, "nonsense"}, "bad_mac"},
        {{"00:11:22:33:44:55", std::nullopt, std::nullopt, "12:34"}, "bad_secure_on"},
        {{"00:11:22:33:44:55", "192.168.1", std::nullopt, std::nullopt}, "bad_broadcast"},
        {{"00:11:22:33:44:55", "192.168.1", std::nullopt, "zz"}, "bad_secure_on"},
    };
    Runtime runtime(RuntimeOptions{.io_threads = 1, .blocking_threads = 1});
    for (const auto& c : cases) {
        const auto result = runtime.block_on(tool_wol_send(c.request));
        EXPECT_EQ(result, json::Json::parse(R"({"error":")" + c.error + R"(","detail":null,"sentTo":null,"bytes":0})"))
            << result.dump();
        EXPECT_EQ(result.begin().key(), "error");
    }
}

} // namespace
} // namespace vessa::wol
