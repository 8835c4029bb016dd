#include "core/rdap/rdap_offline.hpp"

#include <gtest/gtest.h>

#include "core/rdap/lookup_query.hpp"
#include "data/asn/embedded_asn_database.hpp"

namespace vessa {
namespace {

class RdapOfflineTest : public testing::Test {
protected:
    void SetUp() override { install_embedded_asn_database(); }
};

TEST_F(RdapOfflineTest, AddressListedInTheTable)
{
    const auto answer = tool_rdap_offline("1.1.1.1");
    const auto expected = asn_lookup(boost::asio::ip::make_address("1.1.1.1"));
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(json::compact(answer),
        R"({"kind":"ip","offline":{"asn":13335,"country":")" + expected->country + R"(","name":")" + expected->name
            + R"("}})");
    EXPECT_EQ(tool_rdap_offline("::ffff:1.1.1.1"), answer);
}

TEST_F(RdapOfflineTest, KindsWithoutAnOfflineAnswer)
{
    const std::pair<const char*, const char*> cases[] = {
        {"192.168.1.1", R"({"kind":"ip","offline":null})"},
        {"2606:4700::1111", R"({"kind":"ip","offline":null})"},
        {"AS13335", R"({"kind":"asn","offline":null})"},
        {"cloudflare.com", R"({"kind":"domain","offline":null})"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(json::compact(tool_rdap_offline(input)), expected) << input;
    }
}

TEST_F(RdapOfflineTest, UnreadableInputIsNull)
{
    for (const char* input : {"", "  ", "no-dots", "two words.com"}) {
        EXPECT_TRUE(tool_rdap_offline(input).is_null()) << input;
    }
}

TEST(OfflineLookupTest, OnlyIpQueriesAsk)
{
    EXPECT_FALSE(offline_lookup(DomainQuery{"example.com"}));
    EXPECT_FALSE(offline_lookup(AsnQuery{13335}));
    EXPECT_FALSE(offline_lookup(InvalidQuery{}));
}

} // namespace
} // namespace vessa
