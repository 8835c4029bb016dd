#include "core/asndb/asn_database.hpp"

#include <gtest/gtest.h>

#include "core/asndb/asn_block_writer.hpp"

namespace vessa {
namespace {

using asndb::BlockImage;
using asndb::SourceRange;
using asndb::SourceRecord;

std::uint32_t v4(const char* text)
{
    return boost::asio::ip::make_address_v4(text).to_uint();
}

IpAddress ip(const char* text)
{
    return boost::asio::ip::make_address(text);
}

std::uint32_t u32_at(const std::vector<std::uint8_t>& bytes, std::size_t offset)
{
    return bytes[offset] | (bytes[offset + 1] << 8) | (bytes[offset + 2] << 16)
        | (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
}

AsnBlock view(const BlockImage& image)
{
    return {image.bytes, image.range_count, image.record_count, image.build_time};
}

// A small data set: two neighbouring ranges of one AS (merged by the writer), gaps, an AS with
// no country, one with a padded country, one with a damaged name, and an optional last range
// that runs to the top of the address space.
BlockImage fixture(bool last_range_to_top)
{
    std::vector<SourceRange> ranges = {
        {v4("8.8.8.0"), v4("8.8.8.255"), 15169},
        {v4("1.0.0.0"), v4("1.0.0.127"), 13335},
        {v4("1.0.0.128"), v4("1.0.0.255"), 13335},
        {v4("100.0.0.0"), v4("100.0.0.255"), 64500},
        {v4("100.0.1.0"), v4("100.0.1.255"), 64501},
        {v4("100.0.2.0"), v4("100.0.2.255"), 0},
        {v4("200.0.0.0"), v4("200.0.0.255"), 64502},
    };
    if (last_range_to_top) {
        ranges.push_back({v4("223.255.254.0"), v4("255.255.255.255"), 64503});
    }
    std::vector<SourceRecord> records = {
        {15169, {'U', 'S'}, "Google LLC"},
        {13335, {'A', 'U'}, "Cloudflare, Inc."},
        {64500, {' ', ' '}, "No Country Net"},
        {64501, {' ', 'X'}, "Padded"},
        {64502, {'D', 'E'}, std::string("Bad\xFF" "Name\xE2\x82", 10)},
        {64503, {'J', 'P'}, "Top"},
    };
    auto image = asndb::write_asn_block(std::move(ranges), std::move(records), 1'700'000'000);
    EXPECT_TRUE(image.has_value()) << image.error();
    return image.value_or(BlockImage{});
}

TEST(AsnBlockWriterTest, LayoutFollowsTheFormat)
{
    const BlockImage image = fixture(false);
    const auto& b = image.bytes;
    ASSERT_GE(b.size(), 24u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 8), std::string("VASN1\0\0\0", 8));
    std::uint64_t build_time = 0;
    for (int i = 7; i >= 0; --i) {
        build_time = (build_time << 8) | b[8 + i];
    }
    EXPECT_EQ(build_time, 1'700'000'000u);
    const std::uint32_t n = u32_at(b, 16);
    const std::uint32_t r = u32_at(b, 20);
    EXPECT_EQ(n, image.range_count);
    EXPECT_EQ(r, image.record_count);
    EXPECT_EQ(r, 7u);

    // gap, 1.0.0.0 (merged), gap, 8.8.8.0, gap, 100.0.0.0, 100.0.1.0, gap (AS 0 and the space
    // after it), 200.0.0.0, gap to the top.
    const std::vector<std::uint32_t> starts = {0, v4("1.0.0.0"), v4("1.0.1.0"), v4("8.8.8.0"), v4("8.8.9.0"),
        v4("100.0.0.0"), v4("100.0.1.0"), v4("100.0.2.0"), v4("200.0.0.0"), v4("200.0.1.0")};
    ASSERT_EQ(n, starts.size());
    for (std::size_t i = 0; i < n; ++i) {
        EXPECT_EQ(u32_at(b, 24 + 4 * i), starts[i]) << i;
        if (i > 0) {
            EXPECT_NE(u32_at(b, 24 + 4 * n + 4 * i), u32_at(b, 24 + 4 * n + 4 * (i - 1))) << i;
        }
    }
    // Record 0 is the placeholder: AS 0, two spaces, empty name.
    const std::size_t records = 24 + 8 * n;
    EXPECT_EQ(u32_at(b, records), 0u);
    EXPECT_EQ(b[records + 4], ' ');
    EXPECT_EQ(b[records + 5], ' ');
    EXPECT_EQ(b[records + 10] | (b[records + 11] << 8), 0);
    // Records in ascending AS order after it.
    EXPECT_EQ(u32_at(b, records + 12), 13335u);
    EXPECT_EQ(u32_at(b, records + 24), 15169u);
}

TEST(AsnBlockWriterTest, RefusesInconsistentInput)
{
    const std::vector<SourceRecord> one = {{1, {'U', 'S'}, "One"}};
    struct Case {
        const char* what;
        std::vector<SourceRange> ranges;
        std::vector<SourceRecord> records;
    };
    const Case cases[] = {
        {"overlap", {{10, 20, 1}, {20, 30, 1}}, one},
        {"reversed range", {{20, 10, 1}}, one},
        {"AS without record", {{10, 20, 2}}, one},
        {"two records", {{10, 20, 1}}, {{1, {'U', 'S'}, "One"}, {1, {'U', 'S'}, "Again"}}},
        {"record for AS 0", {{10, 20, 1}}, {{1, {'U', 'S'}, "One"}, {0, {'U', 'S'}, "Zero"}}},
        {"name too long", {{10, 20, 1}}, {{1, {'U', 'S'}, std::string(70'000, 'x')}}},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(asndb::write_asn_block(c.ranges, c.records, 0).has_value()) << c.what;
    }
}

TEST(AsnBlockWriterTest, EmptyInputAnswersNothing)
{
    const auto image = asndb::write_asn_block({}, {}, 0);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->range_count, 1u);
    EXPECT_EQ(image->record_count, 1u);
    EXPECT_FALSE(lookup_in_block(view(*image), ip("1.2.3.4")));
}

TEST(AsnLookupTest, AnswersByRange)
{
    const BlockImage image = fixture(false);
    const AsnBlock block = view(image);
    const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
        {"0.0.0.0", std::nullopt},
        {"0.255.255.255", std::nullopt},
        {"1.0.0.0", 13335},
        {"1.0.0.128", 13335},
        {"1.0.0.255", 13335},
        {"1.0.1.0", std::nullopt},
        {"8.8.7.255", std::nullopt},
        {"8.8.8.0", 15169},
        {"8.8.8.8", 15169},
        {"8.8.9.0", std::nullopt},
        {"100.0.0.255", 64500},
        {"100.0.1.0", 64501},
        {"100.0.2.7", std::nullopt},
        {"200.0.0.1", 64502},
        {"224.0.0.1", std::nullopt},
        {"255.255.255.255", std::nullopt},
        {"::ffff:8.8.8.8", 15169},
        {"::ffff:1.0.0.1", 13335},
        {"::8.8.8.8", std::nullopt},
        {"2001:4860:4860::8888", std::nullopt},
        {"::", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        const auto found = lookup_in_block(block, ip(text));
        ASSERT_EQ(found.has_value(), expected.has_value()) << text;
        if (expected) {
            EXPECT_EQ(found->asn, *expected) << text;
        }
    }
}

TEST(AsnLookupTest, LastRangeRunsToTheTop)
{
    const BlockImage image = fixture(true);
    const AsnBlock block = view(image);
    for (const char* text : {"223.255.254.0", "224.0.0.1", "255.255.255.255"}) {
        const auto found = lookup_in_block(block, ip(text));
        ASSERT_TRUE(found.has_value()) << text;
        EXPECT_EQ(found->asn, 64503u);
    }
    EXPECT_FALSE(lookup_in_block(block, ip("223.255.253.255")));
}

TEST(AsnLookupTest, DecodesCountryAndName)
{
    const BlockImage image = fixture(false);
    const AsnBlock block = view(image);
    EXPECT_EQ(lookup_in_block(block, ip("1.0.0.1")), (NetInfo{13335, "AU", "Cloudflare, Inc."}));
    EXPECT_EQ(lookup_in_block(block, ip("100.0.0.1")), (NetInfo{64500, "", "No Country Net"}));
    EXPECT_EQ(lookup_in_block(block, ip("100.0.1.1")), (NetInfo{64501, "X", "Padded"}));
    // Ill-formed bytes become U+FFFD; a truncated sequence at the end is one replacement.
    EXPECT_EQ(lookup_in_block(block, ip("200.0.0.1")), (NetInfo{64502, "DE", "Bad\uFFFDName\uFFFD"}));
}

TEST(AsnLookupTest, DamagedBlockAnswersNothing)
{
    const BlockImage image = fixture(false);
    AsnBlock block = view(image);

    AsnBlock truncated = block;
    truncated.bytes = truncated.bytes.first(30);
    EXPECT_FALSE(lookup_in_block(truncated, ip("8.8.8.8")));

    // The name pool cut short: the last record (AS 64503) is there but its name runs past the end.
    const BlockImage top = fixture(true);
    AsnBlock short_pool = view(top);
    short_pool.bytes = short_pool.bytes.first(short_pool.bytes.size() - 1);
    EXPECT_FALSE(lookup_in_block(short_pool, ip("255.255.255.255")));
    EXPECT_TRUE(lookup_in_block(short_pool, ip("8.8.8.8")));

    // A record index beyond the record count.
    AsnBlock fewer_records = block;
    fewer_records.record_count = 2;
    EXPECT_FALSE(lookup_in_block(fewer_records, ip("8.8.8.8")));

    AsnBlock huge = block;
    huge.range_count = 0xFFFFFFFF;
    huge.record_count = 0xFFFFFFFF;
    EXPECT_FALSE(lookup_in_block(huge, ip("8.8.8.8")));
}

TEST(AsnDatabaseCellTest, AnswersOnlyAfterInstallation)
{
    const BlockImage image = fixture(false);
    const BlockImage other = fixture(true);
    AsnDatabaseCell cell;
    EXPECT_FALSE(cell.installed());
    EXPECT_FALSE(cell.lookup(ip("8.8.8.8")));
    cell.install(view(image));
    EXPECT_TRUE(cell.installed());
    EXPECT_EQ(cell.lookup(ip("8.8.8.8")), (NetInfo{15169, "US", "Google LLC"}));
    // A second installation changes nothing.
    cell.install(view(other));
    EXPECT_FALSE(cell.lookup(ip("255.255.255.255")));
}

TEST(AsnDatabaseTest, NoAddressAnswersNothing)
{
    EXPECT_FALSE(asn_for_address(std::nullopt));
}

TEST(NetInfoTest, JsonForm)
{
    const NetInfo info{13335, "AU", "Cloudflare, Inc."};
    EXPECT_EQ(info.to_json().dump(), R"({"asn":13335,"country":"AU","name":"Cloudflare, Inc."})");
    EXPECT_EQ(NetInfo::from_json(info.to_json()), info);
    EXPECT_EQ(NetInfo::from_json(json::Json::parse(R"({"asn":1,"name":"x"})")).error(), "missing field `country`");
    EXPECT_FALSE(NetInfo::from_json(json::Json::parse(R"({"asn":-1,"country":"","name":"x"})")));
}

} // namespace
} // namespace vessa
