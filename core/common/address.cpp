#include "core/common/address.hpp"

#include <string>

namespace vessa {
namespace {

bool ipv4_is_bogon(const Ipv4Address::bytes_type& o)
{
    if (is_private_ipv4(o[0], o[1])) {
        return true;
    }
    if (o[0] == 127) {
        return true;
    }
    if (o[0] == 0 && o[1] == 0 && o[2] == 0 && o[3] == 0) {
        return true;
    }
    if (o[0] == 169 && o[1] == 254) {
        return true;
    }
    if (o[0] == 255 && o[1] == 255 && o[2] == 255 && o[3] == 255) {
        return true;
    }
    return o[0] == 100 && o[1] >= 64 && o[1] <= 127;
}

std::string_view ipv4_scope(const Ipv4Address::bytes_type& o)
{
    const unsigned a = o[0];
    const unsigned b = o[1];
    const unsigned c = o[2];
    if (a == 0) return "unspecified";
    if (a == 10) return "private";
    if (a == 100 && b >= 64 && b <= 127) return "cgnat";
    if (a == 127) return "loopback";
    if (a == 169 && b == 254) return "link_local";
    if (a == 172 && b >= 16 && b <= 31) return "private";
    if (a == 192 && b == 168) return "private";
    if (a == 192 && b == 0 && c == 2) return "documentation";
    if (a == 198 && (b == 18 || b == 19)) return "reserved";
    if (a == 198 && b == 51 && c == 100) return "documentation";
    if (a == 203 && b == 0 && c == 113) return "documentation";
    if (a >= 224 && a <= 239) return "multicast";
    if (a >= 240) return "reserved";
    return "public";
}

bool all_zero(const Ipv6Address::bytes_type& o, std::size_t from, std::size_t to)
{
    for (std::size_t i = from; i < to; ++i) {
        if (o[i] != 0) {
            return false;
        }
    }
    return true;
}

bool is_loopback6(const Ipv6Address::bytes_type& o)
{
    return all_zero(o, 0, 15) && o[15] == 1;
}

bool is_unspecified6(const Ipv6Address::bytes_type& o)
{
    return all_zero(o, 0, 16);
}

bool is_unique_local6(const Ipv6Address::bytes_type& o)
{
    return (o[0] & 0xfe) == 0xfc;
}

bool is_link_local6(const Ipv6Address::bytes_type& o)
{
    const unsigned first16 = (static_cast<unsigned>(o[0]) << 8) | o[1];
    return (first16 & 0xffc0) == 0xfe80;
}

template <std::size_t N>
bool leading_bits_equal(const std::array<unsigned char, N>& a, const std::array<unsigned char, N>& b, unsigned bits)
{
    const unsigned whole = bits / 8;
    for (unsigned i = 0; i < whole; ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    const unsigned rest = bits % 8;
    if (rest == 0) {
        return true;
    }
    const auto mask = static_cast<unsigned char>(0xff << (8 - rest));
    return (a[whole] & mask) == (b[whole] & mask);
}

} // namespace

bool is_private_ipv4(std::uint8_t first, std::uint8_t second)
{
    if (first == 10) {
        return true;
    }
    if (first == 172 && (second & 0xf0) == 16) {
        return true;
    }
    return first == 192 && second == 168;
}

std::optional<Ipv4Address> mapped_ipv4(const Ipv6Address& address)
{
    const auto o = address.to_bytes();
    if (!all_zero(o, 0, 10) || o[10] != 0xff || o[11] != 0xff) {
        return std::nullopt;
    }
    return Ipv4Address(Ipv4Address::bytes_type{o[12], o[13], o[14], o[15]});
}

bool is_bogon(const IpAddress& address)
{
    if (address.is_v4()) {
        return ipv4_is_bogon(address.to_v4().to_bytes());
    }
    const auto v6 = address.to_v6();
    const auto o = v6.to_bytes();
    if (is_loopback6(o) || is_unique_local6(o) || is_unspecified6(o) || is_link_local6(o)) {
        return true;
    }
    if (const auto v4 = mapped_ipv4(v6)) {
        return ipv4_is_bogon(v4->to_bytes());
    }
    return false;
}

std::string_view ip_scope(const IpAddress& address)
{
    if (address.is_v4()) {
        return ipv4_scope(address.to_v4().to_bytes());
    }
    const auto v6 = address.to_v6();
    if (const auto v4 = mapped_ipv4(v6)) {
        return ipv4_scope(v4->to_bytes());
    }
    const auto o = v6.to_bytes();
    if (is_unspecified6(o)) return "unspecified";
    if (is_loopback6(o)) return "loopback";
    if (is_unique_local6(o)) return "unique_local";
    if (is_link_local6(o)) return "link_local";
    if (o[0] == 0xff) return "multicast";
    if (o[0] == 0x20 && o[1] == 0x01 && o[2] == 0x0d && o[3] == 0xb8) return "documentation";
    return "public";
}

bool prefix_contains(const IpAddress& address, const IpAddress& network, std::uint8_t prefix_length)
{
    if (address.is_v4() != network.is_v4()) {
        return false;
    }
    if (address.is_v4()) {
        const unsigned bits = prefix_length > 32 ? 32u : prefix_length;
        return leading_bits_equal(address.to_v4().to_bytes(), network.to_v4().to_bytes(), bits);
    }
    const unsigned bits = prefix_length > 128 ? 128u : prefix_length;
    return leading_bits_equal(address.to_v6().to_bytes(), network.to_v6().to_bytes(), bits);
}

} // namespace vessa
