#include "core/dns/lookup_dns_records.hpp"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "core/dns/server_exchange.hpp"
#include "tests/support/dns_messages.hpp"
#include "tests/support/loopback_udp_server.hpp"
#include "tests/support/source_tree.hpp"

namespace vessa {
namespace {

using Datagrams = std::vector<std::vector<std::uint8_t>>;

NameServer on_loopback(const test::LoopbackUdpServer& server)
{
    return NameServer{*parse_ip("127.0.0.1"), server.port(), *parse_ip("127.0.0.1")};
}

// `message` as the answer to `request`: the request's id put in its first two bytes.
std::vector<std::uint8_t> answering(std::vector<std::uint8_t> message, std::span<const std::uint8_t> request)
{
    message[0] = request[0];
    message[1] = request[1];
    return message;
}

// Answers go through the same reader as every other DNS answer from the network: one that ldns
// would read with a TSIG record hidden inside another record's data is refused, not read.
TEST(LookupDnsRecordsTest, AnAnswerTheWireReaderRefusesGivesNoRecords)
{
    std::ifstream file(test::source_path("tests/fuzz/corpus/dns_answer_fuzz/tsig_inside_record_data"), std::ios::binary);
    const std::vector<std::uint8_t> hidden_tsig{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(hidden_tsig.empty());
    const test::LoopbackUdpServer server(
        [&](auto request, const auto&) { return Datagrams{answering(hidden_tsig, request)}; });
    EXPECT_EQ(query_records({on_loopback(server)}, "www.lab.test", {"A", LDNS_RR_TYPE_A}), std::nullopt);
    EXPECT_GE(server.requests(), 1);

    const auto plain = test::answer_wire({"www.lab.test. 60 IN A 192.0.2.1"});
    const test::LoopbackUdpServer answering_server(
        [&](auto request, const auto&) { return Datagrams{answering(plain, request)}; });
    const auto rows = query_records({on_loopback(server), on_loopback(answering_server)}, "www.lab.test",
        {"A", LDNS_RR_TYPE_A});
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ((*rows)[0].value, "192.0.2.1");
}

TEST(LookupDnsRecordsTest, OnlyADatagramCarryingTheQueryIdIsTheAnswer)
{
    const auto plain = test::answer_wire({"www.lab.test. 60 IN A 192.0.2.1"});
    const test::LoopbackUdpServer server([&](auto request, const auto&) {
        auto stray = answering(plain, request);
        stray[1] ^= 0xFF;
        return Datagrams{stray, {0x00}, answering(plain, request)};
    });
    const std::vector<std::uint8_t> query = test::wire_of(test::response_packet(0x4242, {}).get());
    const auto answer = exchange_with_name_server(on_loopback(server), query);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, answering(plain, query));

    // Nobody answers: both attempts wait their time, then nothing.
    const test::LoopbackUdpServer silent([](auto, const auto&) { return Datagrams{}; });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(exchange_with_name_server(on_loopback(silent), query, {std::chrono::milliseconds(200), 2}), std::nullopt);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(400));
    EXPECT_EQ(silent.requests(), 2);
}

} // namespace
} // namespace vessa
