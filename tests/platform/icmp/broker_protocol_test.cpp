// The records between the program and its ICMP helper: what the helper refuses to send, and
// answers that decode only in the one form they are written in.
#include "platform/icmp/broker_protocol.hpp"

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace vessa::platform::broker {
namespace {

EchoRequest cloudflare_echo()
{
    EchoRequest request;
    request.family = Family::v4;
    request.destination = {1, 1, 1, 1};
    request.identifier = 0x1234;
    request.sequence = 7;
    request.payload_size = 56;
    request.ttl = 64;
    request.dont_fragment = true;
    request.wait_ms = 2000;
    request.tag = 9;
    return request;
}

AddressBytes v6(std::initializer_list<std::uint8_t> head, std::initializer_list<std::uint8_t> tail = {})
{
    AddressBytes address{};
    std::size_t index = 0;
    for (auto byte : head) {
        address[index++] = byte;
    }
    index = address.size() - tail.size();
    for (auto byte : tail) {
        address[index++] = byte;
    }
    return address;
}

TEST(BrokerProtocolTest, RequestsRoundTripAndSayWhatTheyAskFor)
{
    auto six = cloudflare_echo();
    six.family = Family::v6;
    six.destination = v6({0xfe, 0x80}, {1});
    six.scope_id = 3;
    six.ttl = 255;
    six.payload_size = largest_payload;
    six.wait_ms = longest_wait_ms;
    auto smallest = cloudflare_echo();
    smallest.payload_size = smallest_payload;
    for (const EchoRequest& request : {cloudflare_echo(), six, smallest}) {
        const auto bytes = encode_request(request);
        const auto decoded = decode_request(bytes);
        ASSERT_TRUE(decoded) << static_cast<int>(decoded.error().reason);
        EXPECT_EQ(*decoded, request);
    }
}

// Every field is checked: a request the helper would not send comes back refused, and says which
// request (tag, identifier, sequence) when the record has the right length.
TEST(BrokerProtocolTest, RefusesRequestsForAnythingButAWellFormedEcho)
{
    using Edit = std::function<void(std::array<std::byte, request_size>&)>;
    const auto set_byte = [](std::size_t at, int value) -> Edit {
        return [at, value](auto& bytes) { bytes[at] = std::byte(value); };
    };
    const auto to = [](EchoRequest request, Family family, AddressBytes address) {
        request.family = family;
        request.destination = address;
        return encode_request(request);
    };
    const struct {
        std::string name;
        std::array<std::byte, request_size> bytes;
        Refusal reason;
    } cases[] = {
        {"another format version", [&] { auto b = encode_request(cloudflare_echo()); set_byte(0, 2)(b); return b; }(),
            Refusal::malformed},
        {"another kind of request (not an echo)",
            [&] { auto b = encode_request(cloudflare_echo()); set_byte(1, 2)(b); return b; }(), Refusal::malformed},
        {"an unknown flag", [&] { auto b = encode_request(cloudflare_echo()); set_byte(3, 0x81)(b); return b; }(),
            Refusal::malformed},
        {"padding that is not zero", [&] { auto b = encode_request(cloudflare_echo()); set_byte(5, 1)(b); return b; }(),
            Refusal::malformed},
        {"an IPv4 address with more bytes", [&] { auto b = encode_request(cloudflare_echo()); set_byte(25, 1)(b); return b; }(),
            Refusal::malformed},
        {"another protocol family (17)", [&] { auto b = encode_request(cloudflare_echo()); set_byte(2, 17)(b); return b; }(),
            Refusal::family},
        {"the limited broadcast", to(cloudflare_echo(), Family::v4, {255, 255, 255, 255}), Refusal::destination},
        {"IPv4 multicast", to(cloudflare_echo(), Family::v4, {224, 0, 0, 1}), Refusal::destination},
        {"IPv4 reserved", to(cloudflare_echo(), Family::v4, {240, 0, 0, 1}), Refusal::destination},
        {"IPv4 unspecified", to(cloudflare_echo(), Family::v4, {0, 0, 0, 0}), Refusal::destination},
        {"this network", to(cloudflare_echo(), Family::v4, {0, 1, 2, 3}), Refusal::destination},
        {"IPv6 unspecified", to(cloudflare_echo(), Family::v6, {}), Refusal::destination},
        {"IPv6 multicast (all nodes)", to(cloudflare_echo(), Family::v6, v6({0xff, 0x02}, {1})), Refusal::destination},
        {"IPv4-mapped IPv6", to(cloudflare_echo(), Family::v6, v6({}, {0xff, 0xff, 1, 1, 1, 1})), Refusal::destination},
        {"a payload over 65,507 bytes",
            [] { auto r = cloudflare_echo(); r.payload_size = largest_payload + 1; return encode_request(r); }(),
            Refusal::size},
        // Too small for the cookie that tells the helper's own replies from another process's.
        {"no payload", [] { auto r = cloudflare_echo(); r.payload_size = 0; return encode_request(r); }(), Refusal::size},
        {"a payload of 7 bytes",
            [] { auto r = cloudflare_echo(); r.payload_size = smallest_payload - 1; return encode_request(r); }(),
            Refusal::size},
        {"TTL 0", [] { auto r = cloudflare_echo(); r.ttl = 0; return encode_request(r); }(), Refusal::ttl},
        {"no wait", [] { auto r = cloudflare_echo(); r.wait_ms = 0; return encode_request(r); }(), Refusal::wait},
        {"a wait over a minute",
            [] { auto r = cloudflare_echo(); r.wait_ms = longest_wait_ms + 1; return encode_request(r); }(),
            Refusal::wait},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        const auto decoded = decode_request(entry.bytes);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error(), (RefusedRequest{entry.reason, 9, 0x1234, 7}));
    }
    // Loopback is a destination like any other.
    EXPECT_TRUE(decode_request(to(cloudflare_echo(), Family::v4, {127, 0, 0, 1})));
    EXPECT_TRUE(decode_request(to(cloudflare_echo(), Family::v6, v6({}, {1}))));

    // A record of another length carries no request to name.
    const auto bytes = encode_request(cloudflare_echo());
    for (std::size_t length : {std::size_t{0}, request_size - 1}) {
        const auto decoded = decode_request(std::span(bytes).first(length));
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error(), RefusedRequest{});
    }
    std::array<std::byte, request_size + 1> longer{};
    std::copy(bytes.begin(), bytes.end(), longer.begin());
    EXPECT_EQ(decode_request(longer).error(), RefusedRequest{});
}

TEST(BrokerProtocolTest, AnswersRoundTripInTheirOneForm)
{
    Answer reply;
    reply.kind = AnswerKind::echo_reply;
    reply.family = Family::v4;
    reply.tag = 9;
    reply.identifier = 0x1234;
    reply.sequence = 7;
    reply.ttl = 59;
    reply.data_size = 56;
    reply.source = {1, 1, 1, 1};
    reply.destination = {1, 1, 1, 1};
    reply.sent = WallTime{1'700'000'000, 5};
    reply.received = WallTime{1'700'000'000, 999'999'999};

    Answer error = reply;
    error.kind = AnswerKind::icmp_error;
    error.family = Family::v6;
    error.icmp_type = 2;
    error.data_size = 0;
    error.value = 1280;
    error.source = v6({0x20, 0x01}, {1});
    error.source_scope = 4;
    error.destination = v6({0x20, 0x01}, {2});
    error.received.reset();

    Answer refused;
    refused.kind = AnswerKind::refused;
    refused.tag = 9;
    refused.refusal = Refusal::busy;

    Answer failed;
    failed.kind = AnswerKind::send_failed;
    failed.family = Family::v4;
    failed.tag = 9;
    failed.value = 90;
    failed.destination = {192, 168, 1, 255};

    Answer ready;
    ready.value = ready_v4 | ready_v6;

    for (const Answer& answer : {reply, error, refused, failed, ready}) {
        const auto decoded = decode_answer(encode_answer(answer));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, answer);
    }

    // Fields a kind does not carry are not written, and bytes that hold them do not decode.
    Answer noisy = refused;
    noisy.data_size = 12;
    noisy.source = {1, 2, 3, 4};
    EXPECT_EQ(*decode_answer(encode_answer(noisy)), refused);
    const auto corrupt = [](Answer answer, std::size_t at, int value) {
        auto bytes = encode_answer(answer);
        bytes[at] = std::byte(value);
        return decode_answer(bytes);
    };
    EXPECT_FALSE(corrupt(refused, 16, 1)) << "a data size on a refusal";
    EXPECT_FALSE(corrupt(refused, 7, 0)) << "a refusal without a reason";
    EXPECT_FALSE(corrupt(reply, 7, 3)) << "a reason on a reply";
    EXPECT_FALSE(corrupt(reply, 2, 0)) << "a reply without a family";
    EXPECT_FALSE(corrupt(reply, 30, 1)) << "an IPv4 source with more bytes";
    EXPECT_FALSE(corrupt(reply, 6, 8)) << "an unknown flag";
    EXPECT_FALSE(corrupt(failed, 5, 1)) << "a TTL that is flagged absent";
    EXPECT_FALSE(corrupt(reply, 84, 0x40)) << "nanoseconds past a second";
    EXPECT_FALSE(corrupt(reply, 1, 6)) << "an unknown kind";
    EXPECT_FALSE(corrupt(ready, 20, 7)) << "an unknown family bit";
    const auto bytes = encode_answer(reply);
    EXPECT_FALSE(decode_answer(std::span(bytes).first(answer_size - 1)));
}

} // namespace
} // namespace vessa::platform::broker
