#include "data/asn/embedded_asn_database.hpp"

#include <gtest/gtest.h>

namespace vessa {
namespace {

IpAddress ip(const char* text)
{
    return boost::asio::ip::make_address(text);
}

std::uint64_t le_at(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t size)
{
    std::uint64_t value = 0;
    for (std::size_t i = size; i-- > 0;) {
        value = (value << 8) | bytes[offset + i];
    }
    return value;
}

// The installed values are compiled in beside the block and must agree with its header.
TEST(EmbeddedAsnDatabaseTest, ValuesMatchTheBlockHeader)
{
    const AsnBlock block = embedded_asn_block();
    ASSERT_GE(block.bytes.size(), 24u);
    EXPECT_EQ(std::string(block.bytes.begin(), block.bytes.begin() + 8), std::string("VASN1\0\0\0", 8));
    EXPECT_EQ(le_at(block.bytes, 8, 8), block.build_time);
    EXPECT_EQ(le_at(block.bytes, 16, 4), block.range_count);
    EXPECT_EQ(le_at(block.bytes, 20, 4), block.record_count);
    EXPECT_GT(block.range_count, 100'000u);
    EXPECT_GT(block.record_count, 10'000u);
    EXPECT_EQ(le_at(block.bytes, 24, 4), 0u);
}

TEST(EmbeddedAsnDatabaseTest, KnowsWellKnownNetworks)
{
    const AsnBlock block = embedded_asn_block();
    const std::pair<const char*, std::uint32_t> cases[] = {
        {"1.1.1.1", 13335}, {"8.8.8.8", 15169}, {"::ffff:9.9.9.9", 19281}, {"193.0.6.139", 3333},
    };
    for (const auto& [text, asn] : cases) {
        const auto found = lookup_in_block(block, ip(text));
        ASSERT_TRUE(found.has_value()) << text;
        EXPECT_EQ(found->asn, asn) << text;
        EXPECT_EQ(found->country.size(), 2u) << text;
        EXPECT_FALSE(found->name.empty()) << text;
    }
    // An AS's country is the one that covers most of its addresses, not the first range's.
    EXPECT_EQ(lookup_in_block(block, ip("1.1.1.1"))->country, "US");
    EXPECT_EQ(lookup_in_block(block, ip("193.0.6.139"))->country, "NL");
    EXPECT_EQ(lookup_in_block(block, ip("8.8.8.8"))->name, "Google LLC");
    for (const char* text : {"0.0.0.0", "10.0.0.1", "192.168.1.1", "224.0.0.1", "255.255.255.255", "2606:4700::1111"}) {
        EXPECT_FALSE(lookup_in_block(block, ip(text))) << text;
    }
}

TEST(EmbeddedAsnDatabaseTest, InstallsAsTheProcessDatabase)
{
    install_embedded_asn_database();
    ASSERT_TRUE(asn_database_installed());
    const auto found = asn_lookup(ip("1.1.1.1"));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->asn, 13335u);
    EXPECT_EQ(asn_for_address(ip("1.1.1.1")), found);
}

} // namespace
} // namespace vessa
