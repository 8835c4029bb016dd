#include "core/dns/wire_packet.hpp"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "core/dns/answer_records.hpp"
#include "core/dnsinspect/message_codec.hpp"
#include "tests/support/dns_messages.hpp"
#include "tests/support/source_tree.hpp"

namespace vessa {
namespace {

// An answer for www.lab.test with `tsig_records` TSIG records (HMAC-SHA256, empty MAC) at the end of
// its additional section, in the wire form a resolver would send.
std::vector<std::uint8_t> answer_with_tsig_records(int tsig_records)
{
    auto wire = test::answer_wire({"www.lab.test. 60 IN A 192.0.2.1"});
    const std::vector<std::uint8_t> tsig = {
        3, 'k', 'e', 'y', 0,                                           // owner name
        0, 250, 0, 255, 0, 0, 0, 0, 0, 29,                             // TSIG, ANY, TTL 0, 29 bytes
        11, 'h', 'm', 'a', 'c', '-', 's', 'h', 'a', '2', '5', '6', 0,  // algorithm
        0, 0, 0x65, 0x53, 0xF1, 0x00, 0x01, 0x2C,                      // time signed, fudge 300
        0, 0, 0x12, 0x34, 0, 0, 0, 0,                                  // MAC size 0, original id, error, other length
    };
    for (int index = 0; index < tsig_records; ++index) {
        wire.insert(wire.end(), tsig.begin(), tsig.end());
    }
    wire[10] = 0;
    wire[11] = static_cast<std::uint8_t>(tsig_records);
    return wire;
}

// ldns keeps only the last TSIG record of a message; the ones before it would be lost memory,
// which the leak check at the end of this test process would report.
TEST(WirePacketTest, AnAnswerWithMoreThanOneTsigRecordIsRefusedBeforeLdnsReadsIt)
{
    const auto one = read_dns_packet(answer_with_tsig_records(1));
    ASSERT_TRUE(one) << one.error();
    EXPECT_NE(ldns_pkt_tsig(one->get()), nullptr);
    EXPECT_EQ(ldns_rr_list_rr_count(ldns_pkt_answer(one->get())), 1u);

    for (const int count : {2, 3}) {
        const auto wire = answer_with_tsig_records(count);
        const auto several = read_dns_packet(wire);
        ASSERT_FALSE(several) << count;
        EXPECT_EQ(several.error(), "more than one TSIG record");
        EXPECT_FALSE(answer_rows_from_wire(wire)) << count;
        const auto inspected = dnsinspect::parse_dns_response(wire, false, 0);
        ASSERT_FALSE(inspected) << count;
        EXPECT_EQ(inspected.error(), "more than one TSIG record");
    }

    // A second TSIG record cut short is never read: ldns takes the additional records that came
    // whole, as from a truncated answer.
    auto cut_short = answer_with_tsig_records(2);
    cut_short.resize(cut_short.size() - 20);
    const auto one_whole = read_dns_packet(cut_short);
    ASSERT_TRUE(one_whole) << one_whole.error();
    EXPECT_NE(ldns_pkt_tsig(one_whole->get()), nullptr);

    // ldns reads two whole TSIG records before it finds the third record missing.
    auto cut_after_two = answer_with_tsig_records(2);
    cut_after_two[11] = 3;
    const auto cut = read_dns_packet(cut_after_two);
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error(), "more than one TSIG record");
}

// A TSIG record whose fields end before its declared data length: ldns reads the rest of its data
// as the next records and finds a second TSIG record there, which a count that steps over the
// declared length never sees.
TEST(WirePacketTest, ATsigRecordHiddenInsideAnotherRecordsDataCounts)
{
    std::ifstream file(test::source_path("tests/fuzz/corpus/dns_answer_fuzz/tsig_inside_record_data"), std::ios::binary);
    const std::vector<std::uint8_t> wire{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    ASSERT_EQ(wire.size(), 268u);

    const auto read = read_dns_packet(wire);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), "more than one TSIG record");
    EXPECT_FALSE(answer_rows_from_wire(wire));
    const auto inspected = dnsinspect::parse_dns_response(wire, false, 0);
    ASSERT_FALSE(inspected);
    EXPECT_EQ(inspected.error(), "more than one TSIG record");
}

TEST(WirePacketTest, WhatLdnsRefusesKeepsLdnsOwnReason)
{
    const auto plain = read_dns_packet(test::answer_wire({"www.lab.test. 60 IN A 192.0.2.1"}));
    ASSERT_TRUE(plain) << plain.error();
    EXPECT_EQ(ldns_rr_list_rr_count(ldns_pkt_answer(plain->get())), 1u);

    const std::vector<std::uint8_t> header_only = {0x12, 0x34, 0x81};
    const auto short_message = read_dns_packet(header_only);
    ASSERT_FALSE(short_message);
    EXPECT_FALSE(short_message.error().empty());

}

} // namespace
} // namespace vessa
