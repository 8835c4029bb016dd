#include "platform/net/netlink_messages.hpp"

#include <cstring>
#include <string_view>

#include <linux/if_addr.h>
#include <linux/if_link.h>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

namespace vessa::platform {

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::size_t align4(std::size_t length)
{
    return (length + 3) & ~std::size_t{3};
}

template <class T>
T read_as(Bytes bytes, std::size_t offset = 0)
{
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

struct Attribute {
    std::uint16_t type;
    Bytes payload;
};

// The attributes that follow a message's fixed header; stops at the first one that does not fit.
std::vector<Attribute> attributes_of(Bytes bytes)
{
    std::vector<Attribute> attributes;
    std::size_t offset = 0;
    while (bytes.size() - offset >= sizeof(rtattr)) {
        const auto header = read_as<rtattr>(bytes, offset);
        if (header.rta_len < sizeof(rtattr) || header.rta_len > bytes.size() - offset) {
            break;
        }
        attributes.push_back({static_cast<std::uint16_t>(header.rta_type & NLA_TYPE_MASK),
                              bytes.subspan(offset + sizeof(rtattr), header.rta_len - sizeof(rtattr))});
        offset += std::min(align4(header.rta_len), bytes.size() - offset);
    }
    return attributes;
}

// Calls body(type, payload) for every message until NLMSG_DONE, an error or a malformed header.
template <class Body>
void for_each_message(Bytes bytes, Body&& body)
{
    std::size_t offset = 0;
    while (bytes.size() - offset >= sizeof(nlmsghdr)) {
        const auto header = read_as<nlmsghdr>(bytes, offset);
        if (header.nlmsg_len < sizeof(nlmsghdr) || header.nlmsg_len > bytes.size() - offset) {
            return;
        }
        if (header.nlmsg_type == NLMSG_DONE || header.nlmsg_type == NLMSG_ERROR) {
            return;
        }
        body(header.nlmsg_type, bytes.subspan(offset + sizeof(nlmsghdr), header.nlmsg_len - sizeof(nlmsghdr)));
        offset += std::min(align4(header.nlmsg_len), bytes.size() - offset);
    }
}

std::string text_of(Bytes payload)
{
    std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
    return std::string(text.substr(0, text.find('\0')));
}

std::optional<IpAddress> address_of(std::uint8_t family, Bytes payload)
{
    if (family == AF_INET && payload.size() == 4) {
        Ipv4Address::bytes_type raw{};
        std::memcpy(raw.data(), payload.data(), raw.size());
        return IpAddress(Ipv4Address(raw));
    }
    if (family == AF_INET6 && payload.size() == 16) {
        Ipv6Address::bytes_type raw{};
        std::memcpy(raw.data(), payload.data(), raw.size());
        return IpAddress(Ipv6Address(raw));
    }
    return std::nullopt;
}

std::optional<std::uint32_t> u32_of(Bytes payload)
{
    if (payload.size() != sizeof(std::uint32_t)) {
        return std::nullopt;
    }
    return read_as<std::uint32_t>(payload);
}

} // namespace

std::vector<NetlinkLink> parse_links(Bytes bytes)
{
    std::vector<NetlinkLink> links;
    for_each_message(bytes, [&](std::uint16_t type, Bytes body) {
        if (type != RTM_NEWLINK || body.size() < sizeof(ifinfomsg)) {
            return;
        }
        const auto info = read_as<ifinfomsg>(body);
        NetlinkLink link;
        link.index = static_cast<std::uint32_t>(info.ifi_index);
        link.hardware_type = info.ifi_type;
        link.flags = info.ifi_flags;
        for (const auto& attribute : attributes_of(body.subspan(align4(sizeof(ifinfomsg))))) {
            if (attribute.type == IFLA_IFNAME) {
                link.name = text_of(attribute.payload);
            } else if (attribute.type == IFLA_IFALIAS) {
                link.alias = text_of(attribute.payload);
            } else if (attribute.type == IFLA_LINKINFO) {
                for (const auto& inner : attributes_of(attribute.payload)) {
                    if (inner.type == IFLA_INFO_KIND) {
                        link.kind = text_of(inner.payload);
                    }
                }
            }
        }
        links.push_back(std::move(link));
    });
    return links;
}

std::vector<NetlinkAddress> parse_addresses(Bytes bytes)
{
    std::vector<NetlinkAddress> addresses;
    for_each_message(bytes, [&](std::uint16_t type, Bytes body) {
        if (type != RTM_NEWADDR || body.size() < sizeof(ifaddrmsg)) {
            return;
        }
        const auto info = read_as<ifaddrmsg>(body);
        std::optional<IpAddress> local;
        std::optional<IpAddress> address;
        std::uint32_t flags = info.ifa_flags;
        for (const auto& attribute : attributes_of(body.subspan(align4(sizeof(ifaddrmsg))))) {
            if (attribute.type == IFA_LOCAL) {
                local = address_of(info.ifa_family, attribute.payload);
            } else if (attribute.type == IFA_ADDRESS) {
                address = address_of(info.ifa_family, attribute.payload);
            } else if (attribute.type == IFA_FLAGS) {
                flags = u32_of(attribute.payload).value_or(flags);
            }
        }
        // On a point-to-point link IFA_ADDRESS is the peer; the machine's own address is IFA_LOCAL.
        auto own = local ? local : address;
        if (!own) {
            return;
        }
        addresses.push_back({info.ifa_index, *own, info.ifa_prefixlen, flags});
    });
    return addresses;
}

std::vector<NetlinkRoute> parse_routes(Bytes bytes)
{
    std::vector<NetlinkRoute> routes;
    for_each_message(bytes, [&](std::uint16_t type, Bytes body) {
        if (type != RTM_NEWROUTE || body.size() < sizeof(rtmsg)) {
            return;
        }
        const auto info = read_as<rtmsg>(body);
        NetlinkRoute route;
        route.table = info.rtm_table;
        route.destination_length = info.rtm_dst_len;
        route.type = info.rtm_type;
        for (const auto& attribute : attributes_of(body.subspan(align4(sizeof(rtmsg))))) {
            switch (attribute.type) {
            case RTA_DST:
                route.destination = address_of(info.rtm_family, attribute.payload);
                break;
            case RTA_GATEWAY:
                route.gateway = address_of(info.rtm_family, attribute.payload);
                break;
            case RTA_OIF:
                route.output_index = u32_of(attribute.payload).value_or(0);
                break;
            case RTA_PRIORITY:
                route.priority = u32_of(attribute.payload).value_or(0);
                break;
            case RTA_TABLE:
                route.table = u32_of(attribute.payload).value_or(route.table);
                break;
            default:
                break;
            }
        }
        routes.push_back(route);
    });
    return routes;
}

std::vector<NetlinkNeighbour> parse_neighbours(Bytes bytes)
{
    std::vector<NetlinkNeighbour> neighbours;
    for_each_message(bytes, [&](std::uint16_t type, Bytes body) {
        if (type != RTM_NEWNEIGH || body.size() < sizeof(ndmsg)) {
            return;
        }
        const auto info = read_as<ndmsg>(body);
        NetlinkNeighbour neighbour;
        neighbour.index = static_cast<std::uint32_t>(info.ndm_ifindex);
        neighbour.state = info.ndm_state;
        std::optional<IpAddress> address;
        for (const auto& attribute : attributes_of(body.subspan(std::min(align4(sizeof(ndmsg)), body.size())))) {
            if (attribute.type == NDA_DST) {
                address = address_of(info.ndm_family, attribute.payload);
            } else if (attribute.type == NDA_LLADDR) {
                neighbour.has_link_address = !attribute.payload.empty();
            } else if (attribute.type == NDA_CACHEINFO && attribute.payload.size() >= sizeof(nda_cacheinfo)) {
                neighbour.confirmed_ticks_ago = read_as<nda_cacheinfo>(attribute.payload).ndm_confirmed;
            }
        }
        if (!address) {
            return;
        }
        neighbour.address = *address;
        neighbours.push_back(neighbour);
    });
    return neighbours;
}

} // namespace vessa::platform
