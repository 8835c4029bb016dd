#include "platform/icmp/icmp_packet.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vessa::platform {
namespace {

std::vector<std::byte> bytes(std::initializer_list<int> values)
{
    std::vector<std::byte> out;
    for (int value : values) {
        out.push_back(std::byte(value));
    }
    return out;
}

// An IPv4 header (20 bytes) carrying ICMP from `source` to `destination`.
std::vector<std::byte> ipv4_header(std::array<int, 4> source, std::array<int, 4> destination, std::size_t payload,
    int ttl = 64)
{
    const std::size_t total = 20 + payload;
    return bytes({0x45, 0, int(total >> 8), int(total & 0xff), 0, 0, 0x40, 0, ttl, 1, 0, 0, source[0], source[1],
        source[2], source[3], destination[0], destination[1], destination[2], destination[3]});
}

std::vector<std::byte> join(std::initializer_list<std::vector<std::byte>> parts)
{
    std::vector<std::byte> out;
    for (const auto& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

TEST(IcmpPacketTest, EchoRequestCarriesIdsPayloadAndValidChecksum)
{
    const auto payload = bytes({1, 2, 3});
    const auto request = build_echo_request(IcmpFamily::v4, 0x1234, 0xabcd, payload);
    ASSERT_EQ(request.size(), 11u);
    EXPECT_EQ(request[0], std::byte{8});
    EXPECT_EQ(request[4], std::byte{0x12});
    EXPECT_EQ(request[7], std::byte{0xcd});
    // A message with a correct checksum sums to zero.
    EXPECT_EQ(internet_checksum(request), 0);

    const auto v6 = build_echo_request(IcmpFamily::v6, 1, 2, {});
    EXPECT_EQ(v6[0], std::byte{128});
    EXPECT_EQ(v6[2], std::byte{0});
    EXPECT_EQ(v6[3], std::byte{0});

    const auto ids = parse_own_echo_request(IcmpFamily::v4, request);
    ASSERT_TRUE(ids);
    EXPECT_EQ(ids->identifier, 0x1234);
    EXPECT_EQ(ids->sequence, 0xabcd);
}

TEST(IcmpPacketTest, RawEchoReplyGivesSourceTtlIdsAndDataSize)
{
    const auto icmp = bytes({0, 0, 0, 0, 0x12, 0x34, 0, 7, 9, 9, 9, 9, 9});
    const auto packet = join({ipv4_header({10, 0, 0, 1}, {10, 0, 0, 2}, icmp.size(), 57), icmp});
    const auto message = parse_ipv4_icmp_packet(packet);
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->is_echo_reply());
    EXPECT_EQ(message->identifier, 0x1234);
    EXPECT_EQ(message->sequence, 7);
    EXPECT_EQ(message->data_size, 5u);
    EXPECT_EQ(message->ttl, 57);
    EXPECT_EQ(message->source, parse_ip("10.0.0.1"));
}

TEST(IcmpPacketTest, ErrorsQuoteTheOriginalRequest)
{
    const auto quoted_icmp = bytes({8, 0, 0, 0, 0x00, 0x42, 0x01, 0x00});
    const auto quote = join({ipv4_header({192, 168, 1, 2}, {9, 9, 9, 9}, quoted_icmp.size()), quoted_icmp});

    struct Case {
        int type;
        int code;
        int mtu;
    };
    for (const Case& test : {Case{11, 0, 0}, Case{3, 1, 0}, Case{3, 4, 1400}}) {
        const auto icmp = join({bytes({test.type, test.code, 0, 0, 0, 0, test.mtu >> 8, test.mtu & 0xff}), quote});
        const auto packet = join({ipv4_header({172, 16, 0, 1}, {192, 168, 1, 2}, icmp.size()), icmp});
        const auto message = parse_ipv4_icmp_packet(packet);
        ASSERT_TRUE(message) << test.type << "/" << test.code;
        EXPECT_EQ(message->type, test.type);
        EXPECT_EQ(message->code, test.code);
        EXPECT_EQ(message->identifier, 0x42);
        EXPECT_EQ(message->sequence, 0x100);
        EXPECT_EQ(message->source, parse_ip("172.16.0.1"));
        EXPECT_EQ(message->quoted_destination, parse_ip("9.9.9.9"));
        EXPECT_EQ(message->next_hop_mtu, test.mtu);
    }
}

TEST(IcmpPacketTest, MalformedAndForeignPacketsAreRefused)
{
    const auto reply = bytes({0, 0, 0, 0, 0, 1, 0, 1});
    const auto good = join({ipv4_header({1, 1, 1, 1}, {2, 2, 2, 2}, reply.size()), reply});
    ASSERT_TRUE(parse_ipv4_icmp_packet(good));

    auto truncated = good;
    truncated.resize(25);
    auto not_v4 = good;
    not_v4[0] = std::byte{0x65};
    auto bad_ihl = good;
    bad_ihl[0] = std::byte{0x4f};
    auto short_ihl = good;
    short_ihl[0] = std::byte{0x43};
    auto udp = good;
    udp[9] = std::byte{17};
    auto short_total = good;
    short_total[3] = std::byte{24};
    auto request = good;
    request[20] = std::byte{8};
    // An error whose quote is cut short, and one that quotes a UDP datagram.
    const auto cut_quote = join({bytes({11, 0, 0, 0, 0, 0, 0, 0}), ipv4_header({1, 1, 1, 1}, {2, 2, 2, 2}, 8)});
    const auto cut = join({ipv4_header({3, 3, 3, 3}, {1, 1, 1, 1}, cut_quote.size()), cut_quote});
    auto udp_quote_icmp = join({bytes({3, 3, 0, 0, 0, 0, 0, 0}), ipv4_header({1, 1, 1, 1}, {2, 2, 2, 2}, 8),
        bytes({8, 0, 0, 0, 0, 1, 0, 1})});
    udp_quote_icmp[8 + 9] = std::byte{17};
    const auto udp_quote = join({ipv4_header({3, 3, 3, 3}, {1, 1, 1, 1}, udp_quote_icmp.size()), udp_quote_icmp});

    for (const auto& packet : {truncated, not_v4, bad_ihl, short_ihl, udp, short_total, request, cut, udp_quote}) {
        EXPECT_FALSE(parse_ipv4_icmp_packet(packet));
    }
    EXPECT_FALSE(parse_ipv4_icmp_packet({}));
}

TEST(IcmpPacketTest, HeaderlessRepliesMatchTheirFamily)
{
    const auto v4 = bytes({0, 0, 0, 0, 0, 5, 0, 6, 1});
    const auto v6 = bytes({129, 0, 0, 0, 0, 5, 0, 6});
    ASSERT_TRUE(parse_icmp_echo_reply(IcmpFamily::v4, v4));
    EXPECT_EQ(parse_icmp_echo_reply(IcmpFamily::v4, v4)->data_size, 1u);
    EXPECT_FALSE(parse_icmp_echo_reply(IcmpFamily::v6, v4));
    ASSERT_TRUE(parse_icmp_echo_reply(IcmpFamily::v6, v6));
    EXPECT_EQ(parse_icmp_echo_reply(IcmpFamily::v6, v6)->sequence, 6);
    EXPECT_FALSE(parse_icmp_echo_reply(IcmpFamily::v4, bytes({0, 0, 0})));
}

} // namespace
} // namespace vessa::platform
