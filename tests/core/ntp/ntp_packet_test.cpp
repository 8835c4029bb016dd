#include "core/ntp/ntp_packet.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vessa::ntp {
namespace {

constexpr UnixNanos kSecond = kNanosPerSecond;

// 2036-02-07T06:28:16Z: the first second of NTP era 1.
constexpr UnixNanos kEra1Start = (static_cast<UnixNanos>(1) << 32) * kSecond - static_cast<UnixNanos>(kNtpToUnixSeconds) * kSecond;

std::vector<std::uint8_t> reply(std::uint8_t first, std::uint8_t stratum, std::uint64_t origin, std::uint64_t receive,
                                std::uint64_t transmit, std::array<std::uint8_t, 4> ref = {192, 0, 2, 1})
{
    std::vector<std::uint8_t> packet(48, 0);
    packet[0] = first;
    packet[1] = stratum;
    std::copy(ref.begin(), ref.end(), packet.begin() + 12);
    for (std::size_t i = 0; i < 8; ++i) {
        packet[24 + i] = static_cast<std::uint8_t>(origin >> (56 - 8 * i));
        packet[32 + i] = static_cast<std::uint8_t>(receive >> (56 - 8 * i));
        packet[40 + i] = static_cast<std::uint8_t>(transmit >> (56 - 8 * i));
    }
    return packet;
}

TEST(NtpTimestampTest, ConversionsBothWays)
{
    struct Case {
        UnixNanos unix_time;
        std::uint64_t timestamp;
    };
    const Case cases[] = {
        {0, 0x83AA'7E80'0000'0000u},                                  // 1970-01-01
        {kSecond / 2, 0x83AA'7E80'8000'0000u},                        // half a second
        {-static_cast<UnixNanos>(kNtpToUnixSeconds) * kSecond, 0},    // 1900-01-01
        {-kSecond / 2, 0x83AA'7E7F'8000'0000u},                       // before 1970: floor division
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unix_to_ntp_timestamp(c.unix_time), c.timestamp) << static_cast<long long>(c.unix_time);
        EXPECT_EQ(ntp_to_unix_nanos(c.timestamp), c.unix_time) << std::hex << c.timestamp;
    }
    // Era 1 wraps the high word to zero; the era-0 reading then lies in 1900.
    EXPECT_EQ(unix_to_ntp_timestamp(kEra1Start), 0u);
    EXPECT_EQ(ntp_to_unix_nanos(0), -static_cast<UnixNanos>(kNtpToUnixSeconds) * kSecond);
    // The fraction is rounded down both ways.
    EXPECT_EQ(unix_to_ntp_timestamp(1), 0x83AA'7E80'0000'0004u);
    EXPECT_EQ(ntp_to_unix_nanos(0x83AA'7E80'0000'0005u), 1);
}

TEST(NtpTimestampTest, EraNearestTheReferenceIsChosen)
{
    const UnixNanos in_2036 = kEra1Start + 3'600 * kSecond;
    const UnixNanos in_2035 = kEra1Start - 3'600 * kSecond;
    const UnixNanos in_2024 = 1'700'000'000 * kSecond;
    struct Case {
        UnixNanos time;
        UnixNanos reference;
    };
    const Case cases[] = {
        {in_2036, in_2036 + 5 * kSecond},  // both after the wrap
        {in_2035, in_2036},                // server before the wrap, local after
        {in_2036, in_2035},                // server after the wrap, local before
        {in_2024, in_2024 - 90 * kSecond},
        {in_2024, in_2036},                // 12 years apart still reads right
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ntp_to_unix_nanos_near(unix_to_ntp_timestamp(c.time), c.reference), c.time)
            << static_cast<long long>(c.time / kSecond);
    }
}

TEST(NtpPacketTest, RequestCarriesVersionModeAndTransmitTime)
{
    const auto request = build_request(0x0102'0304'0506'0708u);
    EXPECT_EQ(request[0], 0x23);
    for (std::size_t i = 1; i < 40; ++i) {
        EXPECT_EQ(request[i], 0) << i;
    }
    EXPECT_EQ(request[40], 0x01);
    EXPECT_EQ(request[47], 0x08);
}

TEST(NtpPacketTest, AnswersAreJudged)
{
    const UnixNanos sent = 1'700'000'000 * kSecond;
    const std::uint64_t t1 = unix_to_ntp_timestamp(sent);
    const UnixNanos arrived = sent + 20'000'000; // 20 ms later
    // The server is 2.5 s ahead and spent 1 ms between receive and transmit.
    const std::uint64_t t2 = unix_to_ntp_timestamp(sent + 10'000'000 + 2'500'000'000);
    const std::uint64_t t3 = unix_to_ntp_timestamp(sent + 11'000'000 + 2'500'000'000);
    const std::uint8_t v4_server = 0x24;

    auto measured = read_answer(reply(v4_server, 2, t1, t2, t3), t1, sent, arrived);
    ASSERT_TRUE(std::holds_alternative<Measured>(measured));
    const auto& m = std::get<Measured>(measured);
    // 10 ms out and 9 ms back: half the difference shows in the offset.
    EXPECT_NEAR(static_cast<double>(m.offset), 2'500'500'000.0, 2.0);
    EXPECT_NEAR(static_cast<double>(m.delay), 19'000'000.0, 2.0);
    EXPECT_EQ(m.stratum, 2);
    EXPECT_EQ(m.ref_id, "192.0.2.1");

    struct Case {
        const char* name;
        std::vector<std::uint8_t> datagram;
        std::size_t kind; // index in AnswerMeaning
        std::string ref_id;
    };
    auto short_packet = reply(v4_server, 2, t1, t2, t3);
    short_packet.resize(47);
    const Case cases[] = {
        {"short", short_packet, 0, ""},
        {"client mode", reply(0x23, 2, t1, t2, t3), 0, ""},
        {"version 2", reply(0x14, 2, t1, t2, t3), 0, ""},
        {"version 3 accepted", reply(0x1C, 2, t1, t2, t3), 3, "192.0.2.1"},
        {"other origin", reply(v4_server, 2, t1 + 1, t2, t3), 0, ""},
        {"kiss", reply(v4_server, 0, t1, t2, t3, {'R', 'A', 'T', 'E'}), 1, "RATE"},
        {"kiss with odd bytes", reply(v4_server, 0, t1, t2, t3, {'D', 0x01, 'N', 0}), 1, "D?N"},
        {"leap alarm", reply(0xE4, 1, t1, t2, t3, {'G', 'P', 'S', 0}), 2, "GPS"},
        {"stratum 16", reply(v4_server, 16, t1, t2, t3, {10, 0, 0, 1}), 2, "10.0.0.1"},
        {"zero transmit", reply(v4_server, 2, t1, t2, 0), 2, "192.0.2.1"},
    };
    for (const auto& c : cases) {
        const auto meaning = read_answer(c.datagram, t1, sent, arrived);
        EXPECT_EQ(meaning.index(), c.kind) << c.name;
        std::visit(
            [&](const auto& value) {
                if constexpr (!std::is_same_v<std::decay_t<decltype(value)>, Ignored>) {
                    EXPECT_EQ(value.ref_id, c.ref_id) << c.name;
                }
            },
            meaning);
    }
}

TEST(NtpPacketTest, DelayIsNeverNegative)
{
    const UnixNanos sent = 1'700'000'000 * kSecond;
    const std::uint64_t t1 = unix_to_ntp_timestamp(sent);
    // The server claims it held the request longer than the whole round trip.
    const auto answer = read_answer(reply(0x24, 2, t1, unix_to_ntp_timestamp(sent), unix_to_ntp_timestamp(sent + kSecond)),
                                    t1, sent, sent + 1'000'000);
    ASSERT_TRUE(std::holds_alternative<Measured>(answer));
    EXPECT_EQ(std::get<Measured>(answer).delay, 0);
}

TEST(NtpPacketTest, OffsetAcrossTheEraWrap)
{
    // The local clock and the server both just past 7 February 2036, the server 1 s ahead.
    const UnixNanos sent = kEra1Start + 100 * kSecond;
    const std::uint64_t t1 = unix_to_ntp_timestamp(sent);
    const auto answer = read_answer(reply(0x24, 2, t1, unix_to_ntp_timestamp(sent + kSecond),
                                          unix_to_ntp_timestamp(sent + kSecond)),
                                    t1, sent, sent);
    ASSERT_TRUE(std::holds_alternative<Measured>(answer));
    EXPECT_EQ(std::get<Measured>(answer).offset, kSecond);
}

} // namespace
} // namespace vessa::ntp
