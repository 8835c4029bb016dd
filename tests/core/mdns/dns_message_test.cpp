#include "core/mdns/dns_message.hpp"

#include <gtest/gtest.h>

namespace vessa::mdns {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A response header with the given counts.
Bytes header(std::uint16_t questions, std::uint16_t answers)
{
    return {0x12, 0x34, 0x84, 0x00, static_cast<std::uint8_t>(questions >> 8), static_cast<std::uint8_t>(questions),
        static_cast<std::uint8_t>(answers >> 8), static_cast<std::uint8_t>(answers), 0, 0, 0, 0};
}

void append(Bytes& out, std::initializer_list<std::uint8_t> bytes)
{
    out.insert(out.end(), bytes);
}

void append_name(Bytes& out, std::string_view name)
{
    ASSERT_TRUE(encode_dns_name(name, out));
}

TEST(DnsMessageTest, QueriesAreWrittenWithTheUnicastBitAndSkipNamesThatDoNotEncode)
{
    const std::vector<Question> questions = {
        {"_ipp._tcp.local.", kTypePtr}, {"bad..name", kTypePtr}, {std::string(64, 'a') + ".local", kTypePtr},
        {"host.local", kTypeSrv}};
    const auto query = build_mdns_query(2, questions);
    Bytes expected = {0, 2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0};
    append_name(expected, "_ipp._tcp.local");
    append(expected, {0, 12, 0x80, 0x01});
    append_name(expected, "host.local");
    append(expected, {0, 33, 0x80, 0x01});
    EXPECT_EQ(query, expected);

    const auto reverse = build_dns_query(0x0105, "5.1.168.192.in-addr.arpa", kTypePtr);
    ASSERT_GE(reverse.size(), 12u);
    EXPECT_EQ(Bytes(reverse.begin(), reverse.begin() + 4), Bytes({0x01, 0x05, 0x01, 0x00}));
    EXPECT_EQ(Bytes(reverse.end() - 4, reverse.end()), Bytes({0, 12, 0, 1}));
}

TEST(DnsMessageTest, RecordsOfEveryKindAreReadWithCompression)
{
    Bytes message = header(1, 4);
    append_name(message, "_ipp._tcp.local"); // at offset 12
    append(message, {0, 12, 0, 1});
    // PTR: name points at the question, target "Printer._ipp._tcp.local" with a pointer suffix.
    append(message, {0xC0, 12, 0, 12, 0, 1, 0, 0, 0, 120, 0, 10});
    const std::size_t instance_at = message.size();
    append(message, {7, 'P', 'r', 'i', 'n', 't', 'e', 'r', 0xC0, 12});
    // SRV of the instance: port 631, target "printer.local".
    append(message, {0xC0, static_cast<std::uint8_t>(instance_at), 0, 33, 0x80, 1, 0, 0, 0, 120, 0, 21});
    append(message, {0, 0, 0, 0, 0x02, 0x77});
    append_name(message, "printer.local");
    // TXT with an empty string, a key in capitals and a key without "=".
    append(message, {0xC0, static_cast<std::uint8_t>(instance_at), 0, 16, 0x80, 1, 0, 0, 0, 120, 0, 19});
    append(message, {0, 8, 'T', 'y', '=', 'L', 'a', 's', 'e', 'r', 8, 'p', 'a', 'p', 'e', 'r', '=', 'A', '4'});
    // An A record of the wrong length is kept as Other.
    append_name(message, "printer.local");
    append(message, {0, 1, 0x80, 1, 0, 0, 0, 120, 0, 3, 192, 168, 1});
    const auto parsed = parse_mdns_message(message);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->id, 0x1234);
    EXPECT_TRUE(parsed->isResponse);
    ASSERT_EQ(parsed->questions.size(), 1u);
    EXPECT_EQ(parsed->questions[0], (Question{"_ipp._tcp.local", kTypePtr}));
    ASSERT_EQ(parsed->records.size(), 4u);
    EXPECT_EQ(std::get<PtrData>(parsed->records[0].data).target, "Printer._ipp._tcp.local");
    EXPECT_EQ(parsed->records[1].name, "Printer._ipp._tcp.local");
    EXPECT_EQ(std::get<SrvData>(parsed->records[1].data).port, 631);
    EXPECT_EQ(std::get<SrvData>(parsed->records[1].data).target, "printer.local");
    const auto& pairs = std::get<TxtData>(parsed->records[2].data).pairs;
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0], (std::pair<std::string, std::string>{"ty", "Laser"}));
    EXPECT_EQ(pairs[1], (std::pair<std::string, std::string>{"paper", "A4"}));
    EXPECT_EQ(parsed->records[3].type, kTypeA);
    EXPECT_TRUE(std::holds_alternative<OtherData>(parsed->records[3].data));
}

// A name must never send the reader round in circles or ahead into bytes it has not read as a
// name: loops, self-pointers and forward pointers all end the read with an error.
TEST(DnsMessageTest, CompressionLoopsAndForwardPointersAreErrors)
{
    struct Case {
        std::string what;
        Bytes message;
        std::size_t offset;
    };
    Bytes self = header(0, 0);
    append(self, {0xC0, 12});
    Bytes two_step = header(0, 0);
    append(two_step, {1, 'a', 0xC0, 16, 1, 'b', 0xC0, 12});
    Bytes forward = header(0, 0);
    append(forward, {0xC0, 14, 1, 'a', 0});
    Bytes truncated_pointer = header(0, 0);
    append(truncated_pointer, {1, 'a', 0xC0});
    Bytes reserved = header(0, 0);
    append(reserved, {0x80, 1, 0});
    Bytes overrun = header(0, 0);
    append(overrun, {5, 'a', 'b'});
    Bytes unterminated = header(0, 0);
    append(unterminated, {1, 'a'});
    const Case cases[] = {
        {"pointer to itself", self, 12},
        {"loop through two names", two_step, 16},
        {"forward pointer", forward, 12},
        {"pointer cut off", truncated_pointer, 12},
        {"reserved label type", reserved, 12},
        {"label past the end", overrun, 12},
        {"no terminating zero", unterminated, 12},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(read_dns_name(c.message, c.offset)) << c.what;
    }

    // Long names: more than 255 characters fail, exactly 16 backward jumps are fine.
    Bytes long_name = header(0, 0);
    for (int i = 0; i < 5; ++i) {
        long_name.push_back(63);
        long_name.insert(long_name.end(), 63, 'x');
    }
    long_name.push_back(0);
    EXPECT_FALSE(read_dns_name(long_name, 12));
    Bytes chain = header(0, 0);
    append(chain, {1, 'z', 0});
    for (int i = 0; i < 16; ++i) {
        const auto target = static_cast<std::uint8_t>(chain.size() - (i == 0 ? 3 : 4));
        append(chain, {1, 'y', 0xC0, target});
    }
    const auto read = read_dns_name(chain, chain.size() - 4);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->next, chain.size());
}

TEST(DnsMessageTest, OversizedCountsRejectTheMessageAndBadRecordsEndTheList)
{
    Bytes questions = header(33, 0);
    EXPECT_FALSE(parse_mdns_message(questions));
    Bytes records = header(0, 0);
    records[6] = 0x01;
    records[7] = 0x01;
    records[9] = 0xff;
    records[11] = 0x01; // 257 + 255 + 1 = 513
    EXPECT_FALSE(parse_mdns_message(records));
    EXPECT_FALSE(parse_mdns_message(Bytes(11, 0)));

    Bytes partial = header(0, 2);
    append(partial, {1, 'a', 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 4, 10, 0, 0, 1});
    append(partial, {1, 'b', 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 9, 10});
    const auto parsed = parse_mdns_message(partial);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->records.size(), 1u);
    EXPECT_EQ(std::get<AData>(parsed->records[0].data).address, (std::array<std::uint8_t, 4>{10, 0, 0, 1}));
}

} // namespace
} // namespace vessa::mdns
