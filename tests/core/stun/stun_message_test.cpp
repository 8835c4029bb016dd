#include "core/stun/stun_message.hpp"

#include <gtest/gtest.h>

namespace vessa::stun {
namespace {

const TransactionId kId = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

std::vector<std::uint8_t> header(std::uint16_t type, std::size_t length, const TransactionId& id = kId)
{
    std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(type >> 8), static_cast<std::uint8_t>(type),
                                       static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length),
                                       0x21, 0x12, 0xA4, 0x42};
    bytes.insert(bytes.end(), id.begin(), id.end());
    return bytes;
}

std::vector<std::uint8_t> answer(std::vector<std::vector<std::uint8_t>> attributes)
{
    std::vector<std::uint8_t> body;
    for (const auto& attribute : attributes) {
        body.insert(body.end(), attribute.begin(), attribute.end());
    }
    auto bytes = header(0x0101, body.size());
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

// 192.0.2.1:32853 in each form.
const std::vector<std::uint8_t> kXorMapped = {0x00, 0x20, 0x00, 0x08, 0x00, 0x01, 0xA1, 0x47, 0xE1, 0x12, 0xA6, 0x43};
const std::vector<std::uint8_t> kMapped = {0x00, 0x01, 0x00, 0x08, 0x00, 0x01, 0x80, 0x55, 198, 51, 100, 7};
const std::vector<std::uint8_t> kOther = {0x80, 0x2C, 0x00, 0x08, 0x00, 0x01, 0x0D, 0x97, 203, 0, 113, 2};
const std::vector<std::uint8_t> kChanged = {0x00, 0x05, 0x00, 0x08, 0x00, 0x01, 0x0D, 0x96, 203, 0, 113, 9};
const std::vector<std::uint8_t> kUnknown = {0x80, 0x22, 0x00, 0x05, 'l', 'a', 'b', 's', 'v', 0, 0, 0};

Endpoint endpoint(const char* address, std::uint16_t port)
{
    return Endpoint(boost::asio::ip::make_address(address), port);
}

TEST(StunMessageTest, RequestsWithAndWithoutChange)
{
    EXPECT_EQ(build_binding_request(kId, ChangeRequest::none), header(0x0001, 0));
    auto both = header(0x0001, 8);
    both.insert(both.end(), {0x00, 0x03, 0x00, 0x04, 0x00, 0x00, 0x00, 0x06});
    EXPECT_EQ(build_binding_request(kId, ChangeRequest::address_and_port), both);
    both.back() = 0x02;
    EXPECT_EQ(build_binding_request(kId, ChangeRequest::port), both);
}

TEST(StunMessageTest, AnswersAreReadAttributeByAttribute)
{
    const auto full = read_binding_answer(answer({kUnknown, kMapped, kXorMapped, kChanged, kOther}), kId);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->mapped, endpoint("192.0.2.1", 32853)); // the XOR form wins wherever it stands
    EXPECT_EQ(full->other, endpoint("203.0.113.9", 3478)); // the first of the two other-address forms

    const auto plain = read_binding_answer(answer({kMapped}), kId);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->mapped, endpoint("198.51.100.7", 32853));
    EXPECT_EQ(plain->other, std::nullopt);

    const auto none = read_binding_answer(answer({}), kId);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->mapped, std::nullopt);
}

TEST(StunMessageTest, WhatIsNotAnAnswerToThisRequest)
{
    auto other_id = kId;
    other_id[11] ^= 1;
    auto wrong_cookie = answer({kXorMapped});
    wrong_cookie[7] ^= 1;
    auto length_past_datagram = answer({kXorMapped});
    length_past_datagram.pop_back();
    auto value_past_datagram = answer({kXorMapped});
    value_past_datagram[3] += 4; // the message length now covers a header past the end
    value_past_datagram.insert(value_past_datagram.end(), {0x00, 0x01, 0x00, 0x08});
    auto error_response = answer({kXorMapped});
    error_response[1] = 0x11;
    const std::pair<const char*, std::vector<std::uint8_t>> cases[] = {
        {"short", std::vector<std::uint8_t>(19, 0)},
        {"another transaction", answer({kXorMapped})},
        {"wrong cookie", wrong_cookie},
        {"length past the datagram", length_past_datagram},
        {"attribute value past the datagram", value_past_datagram},
        {"error response", error_response},
    };
    for (const auto& [name, bytes] : cases) {
        const TransactionId& id = std::string_view(name) == "another transaction" ? other_id : kId;
        EXPECT_FALSE(read_binding_answer(bytes, id)) << name;
    }
}

TEST(StunMessageTest, AddressValues)
{
    // 2001:db8::1 port 3478 in XOR form: cookie then transaction id over the address.
    std::vector<std::uint8_t> v6 = {0x00, 0x02, 0x0D ^ 0x21, 0x96 ^ 0x12};
    const std::uint8_t address[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    const std::uint8_t mask[16] = {0x21, 0x12, 0xA4, 0x42, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    for (int i = 0; i < 16; ++i) {
        v6.push_back(address[i] ^ mask[i]);
    }
    EXPECT_EQ(decode_stun_address(v6, true, kId), endpoint("2001:db8::1", 3478));

    const std::pair<const char*, std::vector<std::uint8_t>> unreadable[] = {
        {"under 4 bytes", {0x00, 0x01, 0x0D}},
        {"short IPv4", {0x00, 0x01, 0x0D, 0x96, 192, 0, 2}},
        {"short IPv6", std::vector<std::uint8_t>(v6.begin(), v6.end() - 1)},
        {"family 3", {0x00, 0x03, 0x0D, 0x96, 192, 0, 2, 1}},
    };
    for (const auto& [name, value] : unreadable) {
        EXPECT_FALSE(decode_stun_address(value, false, kId)) << name;
    }
}

} // namespace
} // namespace vessa::stun
