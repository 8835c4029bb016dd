#include "core/subnet/subnet_tools.hpp"

#include <gtest/gtest.h>

namespace vessa {
namespace {

json::Json calc(const char* input)
{
    const auto info = tool_subnet_calc(input);
    EXPECT_TRUE(info.has_value()) << input;
    return info ? info->to_json() : json::Json();
}

TEST(SubnetCalcTest, Ipv4NetworkWithHosts)
{
    EXPECT_EQ(calc("192.168.1.77/24").dump(),
        R"({"version":4,"address":"192.168.1.77","prefix":24,"network":"192.168.1.0",)"
        R"("broadcast":"192.168.1.255","firstHost":"192.168.1.1","lastHost":"192.168.1.254",)"
        R"("hostCount":"254","addressCount":"256","mask":"255.255.255.0","wildcard":"0.0.0.255",)"
        R"("maskBinary":"11111111.11111111.11111111.00000000","class":"C","kind":"private",)"
        R"("isNetworkAddress":false})");
}

TEST(SubnetCalcTest, Ipv4EdgePrefixes)
{
    struct Case {
        const char* input;
        const char* first;
        const char* last;
        const char* hosts;
        const char* addresses;
        bool is_network;
    };
    const Case cases[] = {
        {"192.168.1.0/24", "192.168.1.1", "192.168.1.254", "254", "256", true},
        {"10.0.0.0/30", "10.0.0.1", "10.0.0.2", "2", "4", true},
        {"10.0.0.0/31", "10.0.0.0", "10.0.0.1", "2", "2", false},
        {"10.1.2.3/32", "10.1.2.3", "10.1.2.3", "1", "1", false},
        {"10.1.2.3", "10.1.2.3", "10.1.2.3", "1", "1", false},
        {"8.8.8.8/0", "0.0.0.1", "255.255.255.254", "4294967294", "4294967296", false},
        {"0.0.0.0/0", "0.0.0.1", "255.255.255.254", "4294967294", "4294967296", true},
    };
    for (const auto& c : cases) {
        const auto info = calc(c.input);
        EXPECT_EQ(info["firstHost"], c.first) << c.input;
        EXPECT_EQ(info["lastHost"], c.last) << c.input;
        EXPECT_EQ(info["hostCount"], c.hosts) << c.input;
        EXPECT_EQ(info["addressCount"], c.addresses) << c.input;
        EXPECT_EQ(info["isNetworkAddress"], c.is_network) << c.input;
    }
    const auto zero = calc("8.8.8.8/0");
    EXPECT_EQ(zero["mask"], "0.0.0.0");
    EXPECT_EQ(zero["wildcard"], "255.255.255.255");
    EXPECT_EQ(zero["maskBinary"], "00000000.00000000.00000000.00000000");
    EXPECT_EQ(zero["network"], "0.0.0.0");
    EXPECT_EQ(zero["broadcast"], "255.255.255.255");
    EXPECT_EQ(calc("10.0.0.1/255.255.240.0")["maskBinary"], "11111111.11111111.11110000.00000000");
}

TEST(SubnetCalcTest, Ipv4Classes)
{
    const std::pair<const char*, const char*> cases[] = {
        {"0.0.0.1", "A"}, {"127.255.0.1", "A"}, {"128.0.0.1", "B"}, {"191.255.0.1", "B"},
        {"192.0.0.1", "C"}, {"223.1.1.1", "C"}, {"224.0.0.1", "D"}, {"239.1.1.1", "D"},
        {"240.0.0.1", "E"}, {"255.255.255.255", "E"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(calc(input)["class"], expected) << input;
    }
}

TEST(SubnetCalcTest, Ipv6)
{
    EXPECT_EQ(calc("2001:db8::1/64").dump(),
        R"({"version":6,"address":"2001:db8::1","prefix":64,"network":"2001:db8::",)"
        R"("broadcast":null,"firstHost":"2001:db8::","lastHost":"2001:db8::ffff:ffff:ffff:ffff",)"
        R"("hostCount":"18446744073709551616","addressCount":"18446744073709551616",)"
        R"("mask":"ffff:ffff:ffff:ffff::","wildcard":null,"maskBinary":null,"class":null,)"
        R"("kind":"documentation","isNetworkAddress":false})");

    const auto all = calc("::/0");
    EXPECT_EQ(all["hostCount"], "340282366920938463463374607431768211456");
    EXPECT_EQ(all["addressCount"], "340282366920938463463374607431768211456");
    EXPECT_EQ(all["mask"], "::");
    EXPECT_EQ(all["lastHost"], "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff");
    EXPECT_EQ(all["kind"], "unspecified");
    EXPECT_EQ(all["isNetworkAddress"], true);

    EXPECT_EQ(calc("2001:db8::/128")["isNetworkAddress"], false);
    EXPECT_EQ(calc("2001:db8::/128")["hostCount"], "1");
    EXPECT_EQ(calc("2001:db8::2/127")["isNetworkAddress"], true);
    EXPECT_EQ(calc("2001:db8::3/127")["isNetworkAddress"], false);
    EXPECT_EQ(calc("2001:db8::3/127")["mask"], "ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe");
    EXPECT_EQ(calc("fe80::1/10")["network"], "fe80::");
}

TEST(SubnetCalcTest, PassesInputErrorsOn)
{
    EXPECT_EQ(tool_subnet_calc("nonsense").error(), "bad_address");
    EXPECT_EQ(tool_subnet_calc("10.0.0.1/40").error(), "bad_prefix");
    EXPECT_EQ(tool_subnet_calc("10.0.0.1/255.0.255.0").error(), "bad_mask");
}

TEST(SubnetSplitTest, RowsFromTheNetwork)
{
    const auto eight = tool_subnet_split("10.0.0.0/8", 24);
    ASSERT_TRUE(eight.has_value());
    EXPECT_EQ(eight->rows.size(), 256u);
    EXPECT_EQ(eight->rows.front(), "10.0.0.0/24");
    EXPECT_EQ(eight->rows.back(), "10.0.255.0/24");
    EXPECT_EQ(eight->total, "65536");
    EXPECT_TRUE(eight->truncated);

    const auto sixteen = tool_subnet_split("10.0.0.0/8", 16);
    ASSERT_TRUE(sixteen.has_value());
    EXPECT_EQ(sixteen->rows.size(), 256u);
    EXPECT_EQ(sixteen->rows.back(), "10.255.0.0/16");
    EXPECT_EQ(sixteen->total, "256");
    EXPECT_FALSE(sixteen->truncated);

    const auto quarter = tool_subnet_split("10.0.0.5/24", 26);
    ASSERT_TRUE(quarter.has_value());
    EXPECT_EQ(quarter->to_json().dump(),
        R"({"rows":["10.0.0.0/26","10.0.0.64/26","10.0.0.128/26","10.0.0.192/26"],"total":"4","truncated":false})");

    const auto hosts = tool_subnet_split("255.255.255.254/31", 32);
    ASSERT_TRUE(hosts.has_value());
    EXPECT_EQ(hosts->rows, (std::vector<std::string>{"255.255.255.254/32", "255.255.255.255/32"}));

    const auto whole = tool_subnet_split("0.0.0.0/0", 32);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole->total, "4294967296");
    EXPECT_EQ(whole->rows[255], "0.0.0.255/32");
}

TEST(SubnetSplitTest, Ipv6)
{
    const auto all = tool_subnet_split("::/0", 128);
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(all->total, "340282366920938463463374607431768211456");
    EXPECT_TRUE(all->truncated);
    EXPECT_EQ(all->rows[1], "::1/128");

    const auto halves = tool_subnet_split("2001:db8::1/32", 33);
    ASSERT_TRUE(halves.has_value());
    EXPECT_EQ(halves->rows, (std::vector<std::string>{"2001:db8::/33", "2001:db8:8000::/33"}));

    const auto top = tool_subnet_split("::/0", 1);
    ASSERT_TRUE(top.has_value());
    EXPECT_EQ(top->rows, (std::vector<std::string>{"::/1", "8000::/1"}));
}

TEST(SubnetSplitTest, BadSplit)
{
    const std::pair<const char*, unsigned> cases[] = {
        {"10.0.0.0/24", 24}, {"10.0.0.0/24", 20}, {"10.0.0.0/24", 33}, {"10.0.0.0/24", 255},
        {"2001:db8::/64", 64}, {"2001:db8::/64", 129},
    };
    for (const auto& [input, new_prefix] : cases) {
        const auto result = tool_subnet_split(input, static_cast<std::uint8_t>(new_prefix));
        ASSERT_FALSE(result.has_value()) << input << " " << new_prefix;
        EXPECT_EQ(result.error(), "bad_split");
    }
    EXPECT_EQ(tool_subnet_split("10.0.0.0/40", 41).error(), "bad_prefix");
}

} // namespace
} // namespace vessa
