#include "core/subnet/parse_subnet.hpp"

#include <bit>
#include <charconv>
#include <optional>

#include "core/common/utf8.hpp"

namespace vessa {
namespace {

// An address in its usual text form; zone suffixes ("%eth0") are not part of one.
std::optional<IpAddress> plain_address(std::string_view text)
{
    if (text.find('%') != std::string_view::npos) {
        return std::nullopt;
    }
    return parse_ip(text);
}

// A decimal number from 0 to 255 with an optional leading "+".
std::optional<std::uint8_t> small_number(std::string_view text)
{
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return std::nullopt;
    }
    std::uint8_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::expected<SubnetInput, std::string> parse_subnet(std::string_view text)
{
    text = trim_unicode_space(text);
    std::string_view address_part = text;
    std::optional<std::string_view> prefix_part;
    if (const auto slash = text.find('/'); slash != std::string_view::npos) {
        address_part = text.substr(0, slash);
        prefix_part = text.substr(slash + 1);
    } else if (const auto space = find_unicode_space(text)) {
        address_part = text.substr(0, space->at);
        prefix_part = text.substr(space->at + space->length);
    }
    address_part = trim_unicode_space(address_part);
    while (!address_part.empty() && (address_part.front() == '[' || address_part.front() == ']')) {
        address_part.remove_prefix(1);
    }
    while (!address_part.empty() && (address_part.back() == '[' || address_part.back() == ']')) {
        address_part.remove_suffix(1);
    }
    const auto address = plain_address(address_part);
    if (!address) {
        return std::unexpected("bad_address");
    }
    const std::uint8_t full = address->is_v4() ? 32 : 128;
    const std::string_view suffix = prefix_part ? trim_unicode_space(*prefix_part) : std::string_view{};
    if (suffix.empty()) {
        return SubnetInput{*address, full};
    }
    if (const auto number = small_number(suffix)) {
        if (*number > full) {
            return std::unexpected("bad_prefix");
        }
        return SubnetInput{*address, *number};
    }
    if (address->is_v6()) {
        return std::unexpected("bad_prefix");
    }
    const auto mask = plain_address(suffix);
    if (!mask || !mask->is_v4()) {
        return std::unexpected("bad_prefix");
    }
    const std::uint32_t bits = mask->to_v4().to_uint();
    const int ones = std::countl_one(bits);
    // Contiguous from the top: nothing may be set after the leading ones.
    if (ones < 32 && (bits << ones) != 0) {
        return std::unexpected("bad_mask");
    }
    return SubnetInput{*address, static_cast<std::uint8_t>(ones)};
}

std::string decimal_text(Uint128 value)
{
    if (value == 0) {
        return "0";
    }
    std::string digits;
    while (value != 0) {
        digits.push_back(static_cast<char>('0' + static_cast<int>(value % 10)));
        value /= 10;
    }
    return {digits.rbegin(), digits.rend()};
}

std::string address_count_text(unsigned host_bits)
{
    if (host_bits >= 128) {
        return "340282366920938463463374607431768211456";
    }
    return decimal_text(static_cast<Uint128>(1) << host_bits);
}

} // namespace vessa
