#include "core/subnet/parse_subnet.hpp"

#include <gtest/gtest.h>

namespace vessa {
namespace {

TEST(ParseSubnetTest, ReadsAddressAndPrefix)
{
    struct Case {
        const char* input;
        const char* address;
        unsigned prefix;
    };
    const Case cases[] = {
        {"10.1.2.3/0", "10.1.2.3", 0},
        {"10.1.2.3/31", "10.1.2.3", 31},
        {"10.1.2.3/32", "10.1.2.3", 32},
        {"10.1.2.3", "10.1.2.3", 32},
        {"10.1.2.3/", "10.1.2.3", 32},
        {"  10.1.2.3 / 8  ", "10.1.2.3", 8},
        {"10.1.2.3/+8", "10.1.2.3", 8},
        {"10.1.2.3/008", "10.1.2.3", 8},
        {"192.168.1.10 255.255.255.0", "192.168.1.10", 24},
        {"192.168.1.10/255.255.255.0", "192.168.1.10", 24},
        {"192.168.1.10 0.0.0.0", "192.168.1.10", 0},
        {"192.168.1.10\t255.255.255.255", "192.168.1.10", 32},
        {"192.168.1.10\xC2\xA0" "16", "192.168.1.10", 16},
        {"[2001:db8::1]/64", "2001:db8::1", 64},
        {"2001:db8::1", "2001:db8::1", 128},
        {"[[2001:db8::1]] 48", "2001:db8::1", 48},
        {"::/0", "::", 0},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_subnet(c.input);
        ASSERT_TRUE(parsed.has_value()) << c.input << ": " << parsed.error();
        EXPECT_EQ(parsed->address, boost::asio::ip::make_address(c.address)) << c.input;
        EXPECT_EQ(parsed->prefix, c.prefix) << c.input;
    }
}

TEST(ParseSubnetTest, RejectsWithItsCode)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", "bad_address"},
        {"   ", "bad_address"},
        {"300.1.1.1/24", "bad_address"},
        {"example.com/24", "bad_address"},
        {"/24", "bad_address"},
        {"010.1.1.1", "bad_address"},
        {"fe80::1%eth0/64", "bad_address"},
        {"10.1.2.3/33", "bad_prefix"},
        {"10.1.2.3/255", "bad_prefix"},
        {"10.1.2.3/256", "bad_prefix"},
        {"10.1.2.3/-1", "bad_prefix"},
        {"10.1.2.3/+", "bad_prefix"},
        {"10.1.2.3/abc", "bad_prefix"},
        {"10.1.2.3/ffff::", "bad_prefix"},
        {"2001:db8::1/129", "bad_prefix"},
        {"2001:db8::1 ffff::", "bad_prefix"},
        {"2001:db8::1/255.255.0.0", "bad_prefix"},
        {"10.1.2.3/255.0.255.0", "bad_mask"},
        {"10.1.2.3 0.255.255.255", "bad_mask"},
    };
    for (const auto& [input, code] : cases) {
        const auto parsed = parse_subnet(input);
        ASSERT_FALSE(parsed.has_value()) << input;
        EXPECT_EQ(parsed.error(), code) << input;
    }
}

TEST(ParseSubnetTest, AddressCountText)
{
    const std::pair<unsigned, const char*> cases[] = {
        {0, "1"}, {1, "2"}, {8, "256"}, {32, "4294967296"}, {64, "18446744073709551616"},
        {127, "170141183460469231731687303715884105728"},
        {128, "340282366920938463463374607431768211456"},
        {200, "340282366920938463463374607431768211456"},
    };
    for (const auto& [bits, text] : cases) {
        EXPECT_EQ(address_count_text(bits), text) << bits;
    }
    EXPECT_EQ(decimal_text(~Uint128{0}), "340282366920938463463374607431768211455");
}

} // namespace
} // namespace vessa
