#include "core/subnet/subnet_tools.hpp"

#include "core/common/address_text.hpp"
#include "core/subnet/parse_subnet.hpp"

namespace vessa {
namespace {

std::uint32_t ipv4_mask(unsigned prefix)
{
    return prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix);
}

Uint128 ipv6_mask(unsigned prefix)
{
    return prefix == 0 ? 0 : ~Uint128{0} << (128 - prefix);
}

Uint128 to_number(const Ipv6Address& address)
{
    Uint128 value = 0;
    for (const auto byte : address.to_bytes()) {
        value = (value << 8) | byte;
    }
    return value;
}

Ipv6Address to_ipv6(Uint128 value)
{
    Ipv6Address::bytes_type bytes{};
    for (std::size_t i = bytes.size(); i-- > 0;) {
        bytes[i] = static_cast<unsigned char>(value & 0xff);
        value >>= 8;
    }
    return Ipv6Address(bytes);
}

std::string ipv4_text(std::uint32_t value)
{
    return Ipv4Address(value).to_string();
}

std::string ipv6_text(Uint128 value)
{
    return address_text(to_ipv6(value));
}

std::string mask_binary(std::uint32_t mask)
{
    std::string out;
    for (int octet = 3; octet >= 0; --octet) {
        if (!out.empty()) {
            out += '.';
        }
        for (int bit = 7; bit >= 0; --bit) {
            out += ((mask >> (octet * 8 + bit)) & 1) ? '1' : '0';
        }
    }
    return out;
}

std::string ipv4_class(std::uint32_t address)
{
    const unsigned first = address >> 24;
    if (first < 128) return "A";
    if (first < 192) return "B";
    if (first < 224) return "C";
    if (first < 240) return "D";
    return "E";
}

SubnetInfo ipv4_info(const Ipv4Address& address, unsigned prefix)
{
    const std::uint32_t a = address.to_uint();
    const std::uint32_t mask = ipv4_mask(prefix);
    const std::uint32_t network = a & mask;
    const std::uint32_t broadcast = network | ~mask;
    SubnetInfo info;
    info.version = 4;
    info.address = ipv4_text(a);
    info.prefix = static_cast<std::uint8_t>(prefix);
    info.network = ipv4_text(network);
    info.broadcast = ipv4_text(broadcast);
    if (prefix <= 30) {
        info.first_host = ipv4_text(network + 1);
        info.last_host = ipv4_text(broadcast - 1);
        info.host_count = decimal_text((Uint128{1} << (32 - prefix)) - 2);
    } else if (prefix == 31) {
        info.first_host = ipv4_text(network);
        info.last_host = ipv4_text(broadcast);
        info.host_count = "2";
    } else {
        info.first_host = info.address;
        info.last_host = info.address;
        info.host_count = "1";
    }
    info.address_count = address_count_text(32 - prefix);
    info.mask = ipv4_text(mask);
    info.wildcard = ipv4_text(~mask);
    info.mask_binary = mask_binary(mask);
    info.address_class = ipv4_class(a);
    info.kind = std::string(ip_scope(IpAddress(address)));
    info.is_network_address = a == network && prefix <= 30;
    return info;
}

SubnetInfo ipv6_info(const Ipv6Address& address, unsigned prefix)
{
    const Uint128 a = to_number(address);
    const Uint128 mask = ipv6_mask(prefix);
    const Uint128 network = a & mask;
    SubnetInfo info;
    info.version = 6;
    info.address = address_text(address);
    info.prefix = static_cast<std::uint8_t>(prefix);
    info.network = ipv6_text(network);
    info.first_host = info.network;
    info.last_host = ipv6_text(network | ~mask);
    info.host_count = address_count_text(128 - prefix);
    info.address_count = info.host_count;
    info.mask = ipv6_text(mask);
    info.kind = std::string(ip_scope(IpAddress(address)));
    info.is_network_address = a == network && prefix <= 127;
    return info;
}

} // namespace

json::Json SubnetInfo::to_json() const
{
    json::Json out = json::Json::object();
    out["version"] = version;
    out["address"] = address;
    out["prefix"] = prefix;
    out["network"] = network;
    json::put_nullable(out, "broadcast", broadcast);
    out["firstHost"] = first_host;
    out["lastHost"] = last_host;
    out["hostCount"] = host_count;
    out["addressCount"] = address_count;
    out["mask"] = mask;
    json::put_nullable(out, "wildcard", wildcard);
    json::put_nullable(out, "maskBinary", mask_binary);
    json::put_nullable(out, "class", address_class);
    out["kind"] = kind;
    out["isNetworkAddress"] = is_network_address;
    return out;
}

json::Json SplitResult::to_json() const
{
    json::Json out = json::Json::object();
    out["rows"] = rows;
    out["total"] = total;
    out["truncated"] = truncated;
    return out;
}

std::expected<SubnetInfo, std::string> tool_subnet_calc(std::string_view input)
{
    auto parsed = parse_subnet(input);
    if (!parsed) {
        return std::unexpected(std::move(parsed.error()));
    }
    if (parsed->address.is_v4()) {
        return ipv4_info(parsed->address.to_v4(), parsed->prefix);
    }
    return ipv6_info(parsed->address.to_v6(), parsed->prefix);
}

std::expected<SplitResult, std::string> tool_subnet_split(std::string_view input, std::uint8_t new_prefix)
{
    auto parsed = parse_subnet(input);
    if (!parsed) {
        return std::unexpected(std::move(parsed.error()));
    }
    const bool v4 = parsed->address.is_v4();
    const unsigned bits = v4 ? 32 : 128;
    const unsigned prefix = parsed->prefix;
    if (new_prefix > bits || new_prefix <= prefix) {
        return std::unexpected("bad_split");
    }
    const unsigned doubling = new_prefix - prefix;
    SplitResult result;
    result.total = address_count_text(doubling);
    result.truncated = doubling > 8;
    const std::size_t count = result.truncated ? kMaxSplitRows : std::size_t{1} << doubling;
    result.rows.reserve(count);
    const std::string suffix = "/" + std::to_string(new_prefix);
    if (v4) {
        const std::uint64_t base = parsed->address.to_v4().to_uint() & ipv4_mask(prefix);
        const std::uint64_t step = std::uint64_t{1} << (bits - new_prefix);
        for (std::size_t i = 0; i < count; ++i) {
            result.rows.push_back(ipv4_text(static_cast<std::uint32_t>(base + i * step)) + suffix);
        }
    } else {
        const Uint128 base = to_number(parsed->address.to_v6()) & ipv6_mask(prefix);
        const Uint128 step = Uint128{1} << (bits - new_prefix);
        for (std::size_t i = 0; i < count; ++i) {
            result.rows.push_back(ipv6_text(base + i * step) + suffix);
        }
    }
    return result;
}

} // namespace vessa
