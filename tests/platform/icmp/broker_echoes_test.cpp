// The ICMP helper's table of waiting echoes: the echoes it builds, and which arriving packets it
// takes for answers to them. Everything else its raw sockets see must stay inside the helper.
#include "platform/icmp/broker_echoes.hpp"

#include <functional>
#include <set>
#include <vector>

#include <gtest/gtest.h>
#include <sodium.h>

namespace vessa::platform::broker {
namespace {

const AddressBytes echo_table_destination{198, 51, 100, 7};
const AddressBytes echo_table_router{10, 0, 0, 1};
const AddressBytes echo_table_self{192, 168, 1, 100};
const AddressBytes echo_table_v6_destination{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7};
const AddressBytes echo_table_v6_router{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
const CookieKey echo_table_key{0x5eed, 0x0ddba11};

using Bytes = std::vector<std::byte>;

EchoRequest request_to(Family family, AddressBytes destination, std::uint16_t sequence, std::uint16_t size)
{
    EchoRequest request;
    request.family = family;
    request.destination = destination;
    request.identifier = 0x4242;
    request.sequence = sequence;
    request.payload_size = size;
    request.ttl = 64;
    request.wait_ms = 1000;
    request.tag = 100 + sequence;
    return request;
}

std::uint16_t sum_of(const Bytes& bytes)
{
    std::uint32_t sum = 0;
    for (std::size_t index = 0; index < bytes.size(); index += 2) {
        sum += static_cast<std::uint32_t>(std::to_integer<std::uint8_t>(bytes[index])) << 8;
        if (index + 1 < bytes.size()) {
            sum += std::to_integer<std::uint8_t>(bytes[index + 1]);
        }
    }
    while ((sum >> 16) != 0) {
        sum = (sum & 0xffff) + (sum >> 16);
    }
    return static_cast<std::uint16_t>(~sum);
}

// An IPv4 packet carrying `icmp` from `source` to `destination`.
Bytes ipv4(const AddressBytes& source, const AddressBytes& destination, const Bytes& icmp, int ttl = 60)
{
    const std::size_t total = 20 + icmp.size();
    Bytes packet{std::byte{0x45}, std::byte{0}, std::byte(total >> 8), std::byte(total & 0xff), std::byte{0},
        std::byte{0}, std::byte{0}, std::byte{0}, std::byte(ttl), std::byte{1}, std::byte{0}, std::byte{0}};
    for (int index = 0; index < 4; ++index) {
        packet.push_back(std::byte(source[index]));
    }
    for (int index = 0; index < 4; ++index) {
        packet.push_back(std::byte(destination[index]));
    }
    packet.insert(packet.end(), icmp.begin(), icmp.end());
    return packet;
}

// An ICMP message of `type` and `code` whose rest of header is `rest` and body `body`.
Bytes icmp_message(int type, int code, std::uint32_t rest, const Bytes& body)
{
    Bytes message{std::byte(type), std::byte(code), std::byte{0}, std::byte{0}, std::byte(rest >> 24),
        std::byte((rest >> 16) & 0xff), std::byte((rest >> 8) & 0xff), std::byte(rest & 0xff)};
    message.insert(message.end(), body.begin(), body.end());
    return message;
}

// What the destination sends back for `request`: the same message as a reply.
Bytes reply_to(const Bytes& request, int reply_type)
{
    Bytes reply = request;
    reply[0] = std::byte(reply_type);
    return reply;
}

// An IPv6 header from `source` to `destination` in front of `icmp`.
Bytes ipv6(const AddressBytes& source, const AddressBytes& destination, const Bytes& icmp)
{
    Bytes packet{std::byte{0x60}, std::byte{0}, std::byte{0}, std::byte{0}, std::byte(icmp.size() >> 8),
        std::byte(icmp.size() & 0xff), std::byte{58}, std::byte{64}};
    for (auto byte : source) {
        packet.push_back(std::byte(byte));
    }
    for (auto byte : destination) {
        packet.push_back(std::byte(byte));
    }
    packet.insert(packet.end(), icmp.begin(), icmp.end());
    return packet;
}

class BrokerEchoesTest : public ::testing::Test {
protected:
    // Prepares and sends `request` at time 0; answers the message as it went out.
    Bytes send(const EchoRequest& request)
    {
        const auto prepared = table.prepare(request, 0, buffer);
        EXPECT_TRUE(prepared);
        if (!prepared) {
            return {};
        }
        table.sent(prepared->slot, WallTime{100, 5});
        return Bytes(prepared->message.begin(), prepared->message.end());
    }

    std::optional<Answer> arrive_v4(const Bytes& packet, std::int64_t now_ms = 10)
    {
        RawArrival arrival;
        arrival.bytes = packet;
        arrival.received = WallTime{100, 900};
        return table.match(Family::v4, arrival, now_ms);
    }

    std::optional<Answer> arrive_v6(const Bytes& message, const AddressBytes& from)
    {
        RawArrival arrival;
        arrival.bytes = message;
        arrival.source = from;
        arrival.hop_limit = 61;
        arrival.received = WallTime{100, 900};
        return table.match(Family::v6, arrival, 10);
    }

    EchoTable table{echo_table_key};
    std::array<std::byte, largest_echo_message> buffer{};
};

TEST_F(BrokerEchoesTest, BuildsEchoesWithACookieOfTheirOwn)
{
    const Bytes first = send(request_to(Family::v4, echo_table_destination, 1, 40));
    const Bytes second = send(request_to(Family::v4, echo_table_destination, 2, 40));
    ASSERT_EQ(first.size(), 48U);
    EXPECT_EQ(first[0], std::byte{8});
    EXPECT_EQ(first[4], std::byte{0x42});
    EXPECT_EQ(first[7], std::byte{1});
    // A correct checksum sums the message to zero.
    EXPECT_EQ(sum_of(first), 0);
    // The cookie differs from echo to echo; the rest counts up.
    EXPECT_NE(Bytes(first.begin() + 8, first.begin() + 16), Bytes(second.begin() + 8, second.begin() + 16));
    for (std::size_t index = 8; index < 40; ++index) {
        EXPECT_EQ(first[8 + index], std::byte(index));
    }
    // The smallest payload is the cookie alone.
    const Bytes six = send(request_to(Family::v6, echo_table_v6_destination, 3, smallest_payload));
    ASSERT_EQ(six.size(), 16U);
    EXPECT_EQ(six[0], std::byte{128});
    // The kernel writes the ICMPv6 checksum.
    EXPECT_EQ(six[2], std::byte{0});
    EXPECT_EQ(table.waiting(0), 3U);
}

TEST_F(BrokerEchoesTest, TheRepliesOfTheRequestAnswerItOnce)
{
    const Bytes request = send(request_to(Family::v4, echo_table_destination, 1, 56));
    const Bytes reply = ipv4(echo_table_destination, echo_table_self, reply_to(request, 0), 59);

    const auto answer = arrive_v4(reply);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->kind, AnswerKind::echo_reply);
    EXPECT_EQ(answer->tag, 101U);
    EXPECT_EQ(answer->identifier, 0x4242);
    EXPECT_EQ(answer->sequence, 1);
    EXPECT_EQ(answer->data_size, 56U);
    EXPECT_EQ(answer->ttl, 59);
    EXPECT_EQ(answer->source, echo_table_destination);
    EXPECT_EQ(answer->destination, echo_table_destination);
    EXPECT_EQ(answer->sent, (WallTime{100, 5}));
    EXPECT_EQ(answer->received, (WallTime{100, 900}));
    // A duplicate finds nothing waiting.
    EXPECT_FALSE(arrive_v4(reply));
    EXPECT_EQ(table.waiting(10), 0U);
}

// Another process's echo with the same identifier and sequence to the same host (a ping run
// beside the helper, or one a user sends to have the helper report it) is not ours. A payload
// under eight bytes would hold only part of the cookie, or none (an empty one matches any reply
// of the same identity): the helper takes no such request, so nothing can pass for its answer.
TEST_F(BrokerEchoesTest, OtherEchoesWithTheSameIdentityAreNotAnswers)
{
    // A request taken anyway is sent, so that what it would take for its answer shows.
    const auto refused = [this](const EchoRequest& request) {
        const auto prepared = table.prepare(request, 0, buffer);
        if (prepared) {
            table.sent(prepared->slot, WallTime{100, 5});
            ADD_FAILURE() << "a request of " << request.payload_size << " bytes was taken";
            return;
        }
        EXPECT_EQ(prepared.error(), Refusal::size);
    };
    for (std::uint16_t size : {0, 1, 2, 3, 4, 5, 6, 7}) {
        SCOPED_TRACE(size);
        const auto sequence = static_cast<std::uint16_t>(100 + size);
        refused(request_to(Family::v4, echo_table_destination, sequence, size));
        refused(request_to(Family::v6, echo_table_v6_destination, sequence, size));
        // The other process's reply of that size, and an error quoting its request whole, with the
        // checksum the helper's own empty request would carry too.
        const Bytes foreign = icmp_message(0, 0, (0x4242U << 16) | sequence, Bytes(size, std::byte{0}));
        Bytes foreign_request = icmp_message(8, 0, (0x4242U << 16) | sequence, Bytes(size, std::byte{0}));
        const std::uint16_t checksum = sum_of(foreign_request);
        foreign_request[2] = std::byte(checksum >> 8);
        foreign_request[3] = std::byte(checksum & 0xff);
        EXPECT_FALSE(arrive_v4(ipv4(echo_table_destination, echo_table_self, foreign)));
        EXPECT_FALSE(arrive_v4(ipv4(echo_table_router, echo_table_self,
            icmp_message(3, 1, 0, ipv4(echo_table_self, echo_table_destination, foreign_request)))));
        Bytes foreign_v6 = foreign;
        foreign_v6[0] = std::byte{129};
        EXPECT_FALSE(arrive_v6(foreign_v6, echo_table_v6_destination));
    }
    EXPECT_EQ(table.waiting(10), 0U);

    for (std::uint16_t size : {smallest_payload, std::uint16_t{56}}) {
        SCOPED_TRACE(size);
        table = EchoTable{echo_table_key};
        const Bytes request = send(request_to(Family::v4, echo_table_destination, size, size));
        Bytes foreign = reply_to(request, 0);
        foreign[8] = std::byte(std::to_integer<int>(foreign[8]) ^ 1);
        Bytes last_cookie_byte = reply_to(request, 0);
        last_cookie_byte[15] = std::byte(std::to_integer<int>(last_cookie_byte[15]) ^ 1);
        Bytes longer = reply_to(request, 0);
        longer.push_back(std::byte{0});
        const Bytes shorter(request.begin(), request.end() - 1);
        // The other process's request of the same identity and size, quoted by an IPv4 error only
        // as far as its ICMP header: its checksum is all that tells it from ours.
        Bytes foreign_request = request;
        foreign_request[8] = std::byte(std::to_integer<int>(foreign_request[8]) ^ 1);
        foreign_request[2] = std::byte{0};
        foreign_request[3] = std::byte{0};
        const std::uint16_t foreign_checksum = sum_of(foreign_request);
        foreign_request[2] = std::byte(foreign_checksum >> 8);
        foreign_request[3] = std::byte(foreign_checksum & 0xff);
        const Bytes foreign_sent = ipv4(echo_table_self, echo_table_destination, foreign_request);
        const Bytes foreign_header_only(foreign_sent.begin(), foreign_sent.begin() + 28);
        for (const Bytes& packet : {ipv4(echo_table_destination, echo_table_self, foreign),
                 ipv4(echo_table_destination, echo_table_self, last_cookie_byte),
                 ipv4(echo_table_destination, echo_table_self, longer),
                 ipv4(echo_table_destination, echo_table_self, reply_to(shorter, 0)),
                 ipv4(echo_table_router, echo_table_self, reply_to(request, 0)),
                 // The request itself, as a raw socket sees the host's own traffic.
                 ipv4(echo_table_self, echo_table_destination, request),
                 ipv4(echo_table_router, echo_table_self, icmp_message(11, 0, 0, foreign_header_only))}) {
            EXPECT_FALSE(arrive_v4(packet));
        }
        EXPECT_EQ(table.waiting(10), 1U);
        // Past its wait the request is gone, and its late reply is nobody's.
        EXPECT_FALSE(arrive_v4(ipv4(echo_table_destination, echo_table_self, reply_to(request, 0)), 1001));
        EXPECT_EQ(table.waiting(1001), 0U);
    }
}

TEST_F(BrokerEchoesTest, ErrorsAnswerTheRequestTheyQuote)
{
    // A time-exceeded quoting the request whole, and one quoting only its ICMP header (as old
    // routers do), whose checksum still covers the cookie.
    for (bool whole : {true, false}) {
        SCOPED_TRACE(whole ? "whole quote" : "header only");
        const Bytes sent_packet = ipv4(echo_table_self, echo_table_destination,
            send(request_to(Family::v4, echo_table_destination, 1, 56)), 1);
        const Bytes quote = whole ? sent_packet : Bytes(sent_packet.begin(), sent_packet.begin() + 28);
        const auto answer = arrive_v4(ipv4(echo_table_router, echo_table_self, icmp_message(11, 0, 0, quote)));
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->kind, AnswerKind::icmp_error);
        EXPECT_EQ(answer->icmp_type, 11);
        EXPECT_EQ(answer->source, echo_table_router);
        EXPECT_EQ(answer->destination, echo_table_destination);
        EXPECT_EQ(answer->tag, 101U);
    }

    // Quotes of another request with the same identity: another cookie, another checksum.
    const Bytes sent_packet = ipv4(echo_table_self, echo_table_destination,
        send(request_to(Family::v4, echo_table_destination, 1, 56)), 1);
    Bytes foreign_payload = sent_packet;
    foreign_payload[28] = std::byte(std::to_integer<int>(foreign_payload[28]) ^ 1);
    Bytes foreign_header(sent_packet.begin(), sent_packet.begin() + 28);
    foreign_header[22] = std::byte(std::to_integer<int>(foreign_header[22]) ^ 1);
    EXPECT_FALSE(arrive_v4(ipv4(echo_table_router, echo_table_self, icmp_message(11, 0, 0, foreign_payload))));
    EXPECT_FALSE(arrive_v4(ipv4(echo_table_router, echo_table_self, icmp_message(11, 0, 0, foreign_header))));
    // A redirect quotes the request too, but answers nothing.
    EXPECT_FALSE(arrive_v4(ipv4(echo_table_router, echo_table_self, icmp_message(5, 1, 0, sent_packet))));
    EXPECT_EQ(table.waiting(10), 1U);

    const Bytes large = send(request_to(Family::v4, echo_table_destination, 9, 1400));
    const Bytes large_packet = ipv4(echo_table_self, echo_table_destination, large);
    const auto too_big = arrive_v4(ipv4(echo_table_router, echo_table_self,
        icmp_message(3, 4, 1280, Bytes(large_packet.begin(), large_packet.begin() + 548))));
    ASSERT_TRUE(too_big);
    EXPECT_EQ(too_big->icmp_code, 4);
    EXPECT_EQ(too_big->value, 1280U);
}

TEST_F(BrokerEchoesTest, Ipv6RepliesAndErrors)
{
    const Bytes request = send(request_to(Family::v6, echo_table_v6_destination, 1, 32));
    EXPECT_FALSE(arrive_v6(reply_to(request, 129), echo_table_v6_router));
    const auto reply = arrive_v6(reply_to(request, 129), echo_table_v6_destination);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->family, Family::v6);
    EXPECT_EQ(reply->ttl, 61);
    EXPECT_EQ(reply->data_size, 32U);

    const Bytes large = send(request_to(Family::v6, echo_table_v6_destination, 2, 1400));
    const Bytes quoted = ipv6(echo_table_v6_router, echo_table_v6_destination, large);
    // A quote that stops before the cookie could be anybody's.
    EXPECT_FALSE(arrive_v6(icmp_message(2, 0, 1280, Bytes(quoted.begin(), quoted.begin() + 52)), echo_table_v6_router));
    const auto too_big = arrive_v6(icmp_message(2, 0, 1280, Bytes(quoted.begin(), quoted.begin() + 1232)),
        echo_table_v6_router);
    ASSERT_TRUE(too_big);
    EXPECT_EQ(too_big->kind, AnswerKind::icmp_error);
    EXPECT_EQ(too_big->value, 1280U);
    EXPECT_EQ(too_big->source, echo_table_v6_router);
}

TEST_F(BrokerEchoesTest, AFullTableRefusesUntilAWaitEnds)
{
    for (std::size_t index = 0; index < EchoTable::capacity; ++index) {
        auto request = request_to(Family::v4, echo_table_destination, static_cast<std::uint16_t>(index), smallest_payload);
        request.wait_ms = index == 0 ? 5 : 1000;
        ASSERT_TRUE(table.prepare(request, 0, buffer));
    }
    // A sequence none of them has, so that only the room is missing.
    const auto another = request_to(Family::v4, echo_table_destination, EchoTable::capacity, smallest_payload);
    EXPECT_EQ(table.prepare(another, 1, buffer).error(), Refusal::busy);
    EXPECT_TRUE(table.prepare(another, 6, buffer));

    // A request that was never sent answers nothing, and one forgotten frees its place.
    EchoTable fresh(CookieKey{1, 2});
    const auto prepared = fresh.prepare(request_to(Family::v4, echo_table_destination, 1, 8), 0, buffer);
    ASSERT_TRUE(prepared);
    const Bytes message(prepared->message.begin(), prepared->message.end());
    RawArrival arrival;
    const Bytes reply = ipv4(echo_table_destination, echo_table_self, reply_to(message, 0));
    arrival.bytes = reply;
    EXPECT_FALSE(fresh.match(Family::v4, arrival, 1));
    fresh.forget(prepared->slot);
    EXPECT_EQ(fresh.waiting(1), 0U);
}

// A counter run through an invertible mixer (SplitMix64's finaliser) gives cookies that look
// random but are not: from one of them anyone can compute the counter, and so every later cookie.
std::uint64_t splitmix(std::uint64_t value)
{
    value += 0x9e37'79b9'7f4a'7c15ULL;
    value = (value ^ (value >> 30)) * 0xbf58'476d'1ce4'e5b9ULL;
    value = (value ^ (value >> 27)) * 0x94d0'49bb'1331'11ebULL;
    return value ^ (value >> 31);
}

std::uint64_t unshifted(std::uint64_t value, int shift)
{
    std::uint64_t undone = value;
    for (int step = 0; step <= 64 / shift; ++step) {
        undone = value ^ (undone >> shift);
    }
    return undone;
}

std::uint64_t inverse_of(std::uint64_t odd)
{
    std::uint64_t inverse = odd;
    for (int step = 0; step < 5; ++step) {
        inverse *= 2 - odd * inverse;
    }
    return inverse;
}

std::uint64_t unsplitmix(std::uint64_t value)
{
    value = unshifted(value, 31) * inverse_of(0x94d0'49bb'1331'11ebULL);
    value = unshifted(value, 27) * inverse_of(0xbf58'476d'1ce4'e5b9ULL);
    return unshifted(value, 30) - 0x9e37'79b9'7f4a'7c15ULL;
}

// The cookies of `count` requests prepared one after another in `table`.
std::vector<std::uint64_t> cookies_of(EchoTable& table, std::size_t count)
{
    std::array<std::byte, largest_echo_message> buffer{};
    std::vector<std::uint64_t> cookies;
    for (std::size_t index = 0; index < count; ++index) {
        const auto prepared = table.prepare(
            request_to(Family::v4, echo_table_destination, static_cast<std::uint16_t>(index), 16), 0, buffer);
        if (!prepared) {
            ADD_FAILURE() << "request " << index << " refused";
            return cookies;
        }
        std::uint64_t cookie = 0;
        for (std::size_t at = 0; at < 8; ++at) {
            cookie = (cookie << 8) | std::to_integer<std::uint8_t>(prepared->message[8 + at]);
        }
        cookies.push_back(cookie);
    }
    return cookies;
}

// Whoever sees some of the helper's echoes on the wire (sent to a host of their own) must learn
// nothing of its other cookies: they are SipHash-2-4 of the request's count under the helper's
// key, as libsodium's crypto_shorthash computes it, and another key gives other cookies.
TEST_F(BrokerEchoesTest, CookiesCannotBeWorkedOutFromOneAnother)
{
    for (const std::uint64_t counter : {std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{0x1234'5678'9abc}}) {
        EXPECT_EQ(unsplitmix(splitmix(counter)), counter);
    }
    constexpr std::size_t count = 64;
    const std::vector<std::uint64_t> cookies = cookies_of(table, count);
    ASSERT_EQ(cookies.size(), count);
    for (std::size_t index = 1; index < count; ++index) {
        EXPECT_NE(unsplitmix(cookies[index]) - unsplitmix(cookies[index - 1]), 1U) << index;
    }
    EXPECT_EQ(std::set<std::uint64_t>(cookies.begin(), cookies.end()).size(), count);

    ASSERT_GE(sodium_init(), 0);
    std::array<unsigned char, crypto_shorthash_KEYBYTES> key{};
    for (std::size_t at = 0; at < 8; ++at) {
        key[at] = static_cast<unsigned char>(echo_table_key[0] >> (8 * at));
        key[8 + at] = static_cast<unsigned char>(echo_table_key[1] >> (8 * at));
    }
    for (std::size_t index = 0; index < count; ++index) {
        std::array<unsigned char, 8> counter{};
        for (std::size_t at = 0; at < 8; ++at) {
            counter[at] = static_cast<unsigned char>((index + 1) >> (8 * at));
        }
        std::array<unsigned char, crypto_shorthash_BYTES> hash{};
        crypto_shorthash(hash.data(), counter.data(), counter.size(), key.data());
        std::uint64_t expected = 0;
        for (std::size_t at = 0; at < 8; ++at) {
            expected |= static_cast<std::uint64_t>(hash[at]) << (8 * at);
        }
        EXPECT_EQ(cookies[index], expected) << index;
    }

    for (const CookieKey& other : {CookieKey{echo_table_key[0] ^ 1, echo_table_key[1]},
             CookieKey{echo_table_key[0], echo_table_key[1] ^ (1ULL << 63)}}) {
        EchoTable another(other);
        const std::vector<std::uint64_t> theirs = cookies_of(another, count);
        ASSERT_EQ(theirs.size(), count);
        for (std::size_t index = 0; index < count; ++index) {
            EXPECT_NE(theirs[index], cookies[index]) << index;
        }
    }
}

// An IPv4 error may quote only the ICMP header of a request, which leaves the 16-bit checksum as
// the only check of the cookie: a user who had many requests of the same identity wait at once
// would hold as many guesses at another program's checksum. The table holds one at a time.
TEST_F(BrokerEchoesTest, OneRequestWaitsAtATimeForEachDestinationIdentifierAndSequence)
{
    const auto same = request_to(Family::v4, echo_table_destination, 1, 56);
    const auto refusal = [](const auto& prepared) {
        return prepared ? std::nullopt : std::optional<Refusal>(prepared.error());
    };
    const struct {
        const char* ended_by;
        std::function<void(EchoTable&, std::size_t slot, const Bytes& sent)> end;
        std::int64_t after_ms;
    } endings[] = {
        {"its reply",
            [this](EchoTable&, std::size_t, const Bytes& sent) {
                EXPECT_TRUE(arrive_v4(ipv4(echo_table_destination, echo_table_self, reply_to(sent, 0))));
            },
            10},
        {"an error quoting it",
            [this](EchoTable&, std::size_t, const Bytes& sent) {
                const Bytes packet = ipv4(echo_table_self, echo_table_destination, sent);
                EXPECT_TRUE(arrive_v4(ipv4(echo_table_router, echo_table_self,
                    icmp_message(11, 0, 0, Bytes(packet.begin(), packet.begin() + 28)))));
            },
            10},
        {"the end of its wait", [](EchoTable&, std::size_t, const Bytes&) {}, 1001},
        {"a send that failed", [](EchoTable& held, std::size_t slot, const Bytes&) { held.forget(slot); }, 0},
    };
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.ended_by);
        table = EchoTable{echo_table_key};
        const auto first = table.prepare(same, 0, buffer);
        ASSERT_TRUE(first);
        const std::size_t slot = first->slot;
        const Bytes sent(first->message.begin(), first->message.end());
        table.sent(slot, WallTime{100, 5});

        EXPECT_EQ(refusal(table.prepare(same, 0, buffer)), Refusal::busy);
        auto bigger = same;
        bigger.payload_size = 1000;
        bigger.tag = 7;
        EXPECT_EQ(refusal(table.prepare(bigger, 5, buffer)), Refusal::busy);
        EXPECT_EQ(table.waiting(5), 1U);
        // Any other identity is a request of its own.
        auto other_identifier = same;
        other_identifier.identifier = 0x4243;
        for (const EchoRequest& other : {request_to(Family::v4, echo_table_destination, 2, 56), other_identifier,
                 request_to(Family::v4, echo_table_router, 1, 56)}) {
            const auto prepared = table.prepare(other, 0, buffer);
            ASSERT_TRUE(prepared);
            table.forget(prepared->slot);
        }

        ending.end(table, slot, sent);
        const auto again = table.prepare(same, ending.after_ms, buffer);
        ASSERT_TRUE(again);
        table.sent(again->slot, WallTime{101, 5});
        // With a cookie of its own: the first one's late reply does not answer it.
        EXPECT_FALSE(arrive_v4(ipv4(echo_table_destination, echo_table_self, reply_to(sent, 0)), ending.after_ms));
        EXPECT_EQ(table.waiting(ending.after_ms), 1U);
    }
}

} // namespace
} // namespace vessa::platform::broker
