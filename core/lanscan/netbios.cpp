#include "core/lanscan/netbios.hpp"

#include <algorithm>

namespace vessa::lanscan {

std::array<std::uint8_t, 50> netbios_query(const Ipv4Address& address)
{
    const auto octets = address.to_bytes();
    std::array<std::uint8_t, 50> query{};
    query[0] = octets[2];
    query[1] = octets[3];
    query[5] = 1; // one question
    query[12] = 0x20;
    query[13] = 'C';
    query[14] = 'K';
    std::fill(query.begin() + 15, query.begin() + 45, 'A');
    query[45] = 0;
    query[47] = 0x21; // node status
    query[49] = 0x01; // internet
    return query;
}

std::optional<std::vector<NodeStatusEntry>> parse_node_status(std::span<const std::uint8_t> datagram,
    const Ipv4Address& sender)
{
    const std::size_t length = datagram.size();
    const auto octets = sender.to_bytes();
    if (length < 57 || datagram[0] != octets[2] || datagram[1] != octets[3] || (datagram[2] & 0x80) == 0) {
        return std::nullopt;
    }
    std::size_t type_offset = 0;
    if (datagram[12] >= 0xC0) {
        type_offset = 14;
    } else if (datagram[12] == 0x20) {
        type_offset = 46;
    } else {
        return std::nullopt;
    }
    if (type_offset + 11 > length || datagram[type_offset] != 0x00 || datagram[type_offset + 1] != 0x21) {
        return std::nullopt;
    }
    const std::size_t count = std::min<std::size_t>(datagram[type_offset + 10], 32);
    std::vector<NodeStatusEntry> entries;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t start = type_offset + 11 + 18 * i;
        if (start + 18 > length) {
            return std::nullopt;
        }
        std::string name;
        for (std::size_t k = 0; k < 15; ++k) {
            const std::uint8_t byte = datagram[start + k];
            if (byte >= 0x20 && byte <= 0x7E) {
                name.push_back(static_cast<char>(byte));
            }
        }
        const auto first = name.find_first_not_of(' ');
        if (first == std::string::npos) {
            continue;
        }
        name = name.substr(first, name.find_last_not_of(' ') - first + 1);
        entries.push_back({std::move(name), (datagram[start + 16] & 0x80) != 0, datagram[start + 15]});
    }
    return entries;
}

std::optional<std::string> netbios_pick_name(const std::vector<NodeStatusEntry>& entries, std::uint8_t suffix)
{
    for (const auto& entry : entries) {
        if (!entry.group && entry.suffix == suffix) {
            return entry.name;
        }
    }
    return std::nullopt;
}

std::optional<NetbiosNames> netbios_names(const std::vector<NodeStatusEntry>& entries)
{
    auto name = netbios_pick_name(entries, 0x00);
    if (!name) {
        name = netbios_pick_name(entries, 0x20);
    }
    if (!name) {
        return std::nullopt;
    }
    NetbiosNames names{std::move(*name), std::nullopt};
    for (const auto& entry : entries) {
        if (entry.group && entry.suffix == 0x00) {
            names.workgroup = entry.name;
            break;
        }
    }
    return names;
}

} // namespace vessa::lanscan
