#include "core/stun/stun_message.hpp"

namespace vessa::stun {

namespace {

constexpr std::uint16_t kBindingRequest = 0x0001;
constexpr std::uint16_t kBindingSuccess = 0x0101;
constexpr std::uint16_t kMappedAddress = 0x0001;
constexpr std::uint16_t kChangeRequest = 0x0003;
constexpr std::uint16_t kChangedAddress = 0x0005;
constexpr std::uint16_t kXorMappedAddress = 0x0020;
constexpr std::uint16_t kResponseOrigin = 0x802B;
constexpr std::uint16_t kOtherAddress = 0x802C;
constexpr std::size_t kHeader = 20;

std::uint16_t read_u16(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

std::uint32_t read_u32(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return (static_cast<std::uint32_t>(read_u16(bytes, at)) << 16) | read_u16(bytes, at + 2);
}

void put_u16(std::vector<std::uint8_t>& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    put_u16(out, static_cast<std::uint16_t>(value >> 16));
    put_u16(out, static_cast<std::uint16_t>(value));
}

} // namespace

std::vector<std::uint8_t> build_binding_request(const TransactionId& id, ChangeRequest change)
{
    std::vector<std::uint8_t> message;
    message.reserve(28);
    put_u16(message, kBindingRequest);
    put_u16(message, change == ChangeRequest::none ? 0 : 8);
    put_u32(message, kMagicCookie);
    message.insert(message.end(), id.begin(), id.end());
    if (change != ChangeRequest::none) {
        put_u16(message, kChangeRequest);
        put_u16(message, 4);
        put_u32(message, change == ChangeRequest::address_and_port ? 0x06 : 0x02);
    }
    return message;
}

std::optional<Endpoint> decode_stun_address(std::span<const std::uint8_t> value, bool xored, const TransactionId& id)
{
    if (value.size() < 4) {
        return std::nullopt;
    }
    const std::uint8_t family = value[1];
    std::uint16_t port = read_u16(value, 2);
    if (xored) {
        port ^= static_cast<std::uint16_t>(kMagicCookie >> 16);
    }
    if (family == 1) {
        if (value.size() < 8) {
            return std::nullopt;
        }
        std::uint32_t address = read_u32(value, 4);
        if (xored) {
            address ^= kMagicCookie;
        }
        return Endpoint(boost::asio::ip::address_v4(address), port);
    }
    if (family == 2) {
        if (value.size() < 20) {
            return std::nullopt;
        }
        boost::asio::ip::address_v6::bytes_type bytes{};
        for (std::size_t i = 0; i < 16; ++i) {
            bytes[i] = value[4 + i];
        }
        if (xored) {
            for (std::size_t i = 0; i < 4; ++i) {
                bytes[i] ^= static_cast<std::uint8_t>(kMagicCookie >> (24 - 8 * i));
            }
            for (std::size_t i = 0; i < 12; ++i) {
                bytes[4 + i] ^= id[i];
            }
        }
        return Endpoint(boost::asio::ip::address_v6(bytes), port);
    }
    return std::nullopt;
}

std::optional<BindingAnswer> read_binding_answer(std::span<const std::uint8_t> datagram, const TransactionId& id)
{
    if (datagram.size() < kHeader || read_u16(datagram, 0) != kBindingSuccess || read_u32(datagram, 4) != kMagicCookie ||
        !std::equal(id.begin(), id.end(), datagram.begin() + 8)) {
        return std::nullopt;
    }
    const std::size_t length = read_u16(datagram, 2);
    if (datagram.size() < kHeader + length) {
        return std::nullopt;
    }
    BindingAnswer answer;
    std::optional<Endpoint> plain_mapped;
    std::optional<Endpoint> xor_mapped;
    std::size_t at = kHeader;
    const std::size_t end = kHeader + length;
    while (at + 4 <= end) {
        const std::uint16_t type = read_u16(datagram, at);
        const std::size_t value_length = read_u16(datagram, at + 2);
        const std::size_t value_at = at + 4;
        if (value_at + value_length > datagram.size()) {
            return std::nullopt;
        }
        const auto value = datagram.subspan(value_at, value_length);
        switch (type) {
        case kMappedAddress:
            if (!plain_mapped) {
                plain_mapped = decode_stun_address(value, false, id);
            }
            break;
        case kXorMappedAddress:
            if (!xor_mapped) {
                xor_mapped = decode_stun_address(value, true, id);
            }
            break;
        case kChangedAddress:
        case kOtherAddress:
            if (!answer.other) {
                answer.other = decode_stun_address(value, false, id);
            }
            break;
        case kResponseOrigin:
            if (!answer.response_origin) {
                answer.response_origin = decode_stun_address(value, false, id);
            }
            break;
        default:
            break;
        }
        at = value_at + ((value_length + 3) & ~std::size_t{3});
    }
    answer.mapped = xor_mapped ? xor_mapped : plain_mapped;
    return answer;
}

} // namespace vessa::stun
