#include "platform/net/netlink_messages.hpp"

#include <cstring>

#include <linux/if_addr.h>
#include <linux/if_link.h>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if_arp.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include "platform/net/adapter_reader.hpp"
#include "platform/net/netlink_socket.hpp"

namespace vessa::platform {
namespace {

// Builds dump answers the way the kernel lays them out.
class MessageWriter {
public:
    template <class Header>
    void begin(std::uint16_t type, const Header& header)
    {
        start_ = bytes_.size();
        nlmsghdr message{};
        message.nlmsg_type = type;
        append(&message, sizeof(message));
        append(&header, sizeof(header));
    }
    void attribute(std::uint16_t type, const void* data, std::size_t size)
    {
        rtattr header{static_cast<unsigned short>(sizeof(rtattr) + size), type};
        append(&header, sizeof(header));
        append(data, size);
    }
    void text(std::uint16_t type, const std::string& value) { attribute(type, value.c_str(), value.size() + 1); }
    void end()
    {
        const auto length = static_cast<std::uint32_t>(bytes_.size() - start_);
        std::memcpy(bytes_.data() + start_, &length, sizeof(length));
    }
    void done()
    {
        begin(NLMSG_DONE, std::uint32_t{0});
        end();
    }
    std::vector<std::uint8_t>& bytes() { return bytes_; }

private:
    void append(const void* data, std::size_t size)
    {
        const auto* first = static_cast<const std::uint8_t*>(data);
        bytes_.insert(bytes_.end(), first, first + size);
        bytes_.resize((bytes_.size() + 3) & ~std::size_t{3});
    }
    std::vector<std::uint8_t> bytes_;
    std::size_t start_ = 0;
};

TEST(NetlinkMessages, LinksWithNameKindAndAlias)
{
    MessageWriter writer;
    ifinfomsg info{};
    info.ifi_index = 7;
    info.ifi_type = ARPHRD_ETHER;
    info.ifi_flags = 1;
    writer.begin(RTM_NEWLINK, info);
    writer.text(IFLA_IFNAME, "br0");
    writer.text(IFLA_IFALIAS, "Office LAN");
    std::vector<std::uint8_t> nested;
    {
        MessageWriter inner;
        inner.text(IFLA_INFO_KIND, "bridge");
        nested = inner.bytes();
    }
    writer.attribute(IFLA_LINKINFO, nested.data(), nested.size());
    writer.end();
    writer.done();
    // After the end of the dump nothing counts.
    info.ifi_index = 8;
    writer.begin(RTM_NEWLINK, info);
    writer.end();

    const auto links = parse_links(writer.bytes());
    ASSERT_EQ(links.size(), 1U);
    EXPECT_EQ(links[0].index, 7U);
    EXPECT_EQ(links[0].name, "br0");
    EXPECT_EQ(links[0].alias, "Office LAN");
    EXPECT_EQ(links[0].kind, "bridge");
    EXPECT_EQ(links[0].hardware_type, ARPHRD_ETHER);
}

TEST(NetlinkMessages, AddressesPreferTheLocalAddressAndTheLongFlags)
{
    MessageWriter writer;
    ifaddrmsg info{};
    info.ifa_family = AF_INET;
    info.ifa_prefixlen = 32;
    info.ifa_index = 3;
    writer.begin(RTM_NEWADDR, info);
    const std::uint8_t peer[] = {10, 8, 0, 1};
    const std::uint8_t local[] = {10, 8, 0, 2};
    writer.attribute(IFA_ADDRESS, peer, 4);
    writer.attribute(IFA_LOCAL, local, 4);
    const std::uint32_t flags = IFA_F_PERMANENT | IFA_F_NOPREFIXROUTE;
    writer.attribute(IFA_FLAGS, &flags, 4);
    writer.end();
    info.ifa_family = AF_INET6;
    info.ifa_prefixlen = 64;
    writer.begin(RTM_NEWADDR, info);
    const std::uint8_t v6[16] = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5};
    writer.attribute(IFA_ADDRESS, v6, 16);
    writer.end();
    // A wrong-sized address is skipped, not misread.
    writer.begin(RTM_NEWADDR, info);
    writer.attribute(IFA_ADDRESS, local, 4);
    writer.end();

    const auto addresses = parse_addresses(writer.bytes());
    ASSERT_EQ(addresses.size(), 2U);
    EXPECT_EQ(addresses[0].address, *parse_ip("10.8.0.2"));
    EXPECT_EQ(addresses[0].prefix_length, 32);
    EXPECT_EQ(addresses[0].flags, flags);
    EXPECT_EQ(addresses[1].address, *parse_ip("2001:db8::5"));
    EXPECT_EQ(addresses[1].index, 3U);
}

TEST(NetlinkMessages, RoutesAndTruncatedInput)
{
    MessageWriter writer;
    rtmsg info{};
    info.rtm_family = AF_INET;
    info.rtm_table = RT_TABLE_MAIN;
    info.rtm_type = RTN_UNICAST;
    writer.begin(RTM_NEWROUTE, info);
    const std::uint8_t gateway[] = {192, 168, 1, 1};
    const std::uint32_t oif = 2;
    const std::uint32_t metric = 100;
    writer.attribute(RTA_GATEWAY, gateway, 4);
    writer.attribute(RTA_OIF, &oif, 4);
    writer.attribute(RTA_PRIORITY, &metric, 4);
    writer.end();
    const auto routes = parse_routes(writer.bytes());
    ASSERT_EQ(routes.size(), 1U);
    EXPECT_EQ(routes[0].gateway, *parse_ip("192.168.1.1"));
    EXPECT_EQ(routes[0].output_index, 2U);
    EXPECT_EQ(routes[0].priority, 100U);
    EXPECT_EQ(routes[0].destination_length, 0);

    // Every cut of the message reads without fault and yields at most that one route.
    auto& bytes = writer.bytes();
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        EXPECT_LE(parse_routes(std::span(bytes.data(), size)).size(), 1U);
    }
}

TEST(NetlinkMessages, NeighboursWithTheirConfirmationAge)
{
    MessageWriter writer;
    ndmsg info{};
    info.ndm_family = AF_INET;
    info.ndm_ifindex = 3;
    info.ndm_state = NUD_STALE;
    const std::uint8_t address[4] = {192, 168, 50, 12};
    const std::uint8_t hardware[6] = {0x02, 0, 0, 0, 0, 0x12};
    nda_cacheinfo cache{};
    cache.ndm_confirmed = 4200;
    cache.ndm_used = 7;
    writer.begin(RTM_NEWNEIGH, info);
    writer.attribute(NDA_DST, address, sizeof(address));
    writer.attribute(NDA_LLADDR, hardware, sizeof(hardware));
    writer.attribute(NDA_CACHEINFO, &cache, sizeof(cache));
    writer.end();
    // Without cache information (and with a short one) the age is unknown.
    const std::uint8_t other[4] = {192, 168, 50, 13};
    writer.begin(RTM_NEWNEIGH, info);
    writer.attribute(NDA_DST, other, sizeof(other));
    writer.attribute(NDA_CACHEINFO, &cache, sizeof(cache) - 1);
    writer.end();
    writer.done();

    const auto neighbours = parse_neighbours(writer.bytes());
    ASSERT_EQ(neighbours.size(), 2u);
    EXPECT_EQ(neighbours[0].address, *parse_ip("192.168.50.12"));
    EXPECT_EQ(neighbours[0].index, 3u);
    EXPECT_EQ(neighbours[0].state, NUD_STALE);
    EXPECT_TRUE(neighbours[0].has_link_address);
    EXPECT_EQ(neighbours[0].confirmed_ticks_ago, 4200u);
    EXPECT_FALSE(neighbours[1].has_link_address);
    EXPECT_EQ(neighbours[1].confirmed_ticks_ago, std::nullopt);
}

TEST(AdapterTypeName, MapsLinuxLinkTypes)
{
    struct Case {
        std::uint16_t hardware_type;
        const char* device_type;
        const char* name;
    };
    for (const auto& c : {Case{ARPHRD_ETHER, "", "Ethernet"}, Case{ARPHRD_ETHER, "bridge", "Ethernet"},
                          Case{ARPHRD_ETHER, "wlan", "Wireless80211"}, Case{ARPHRD_ETHER, "wwan", "Wwanpp"},
                          Case{ARPHRD_LOOPBACK, "", "Loopback"}, Case{ARPHRD_NONE, "", "Tunnel"},
                          Case{ARPHRD_SIT, "", "Tunnel"}, Case{ARPHRD_PPP, "", "Ppp"},
                          Case{ARPHRD_INFINIBAND, "", "Unknown"}}) {
        EXPECT_EQ(adapter_type_name(c.hardware_type, c.device_type), c.name) << c.hardware_type;
    }
}

TEST(AdapterReader, TestNamespaceHasOnlyLoopbackAndNoDefaultAdapter)
{
    auto snapshot = read_adapter_snapshot();
    ASSERT_TRUE(snapshot.has_value()) << snapshot.error();
    ASSERT_EQ(snapshot->adapters.size(), 1U);
    const auto& lo = snapshot->adapters[0];
    EXPECT_EQ(lo.system_name, "lo");
    EXPECT_EQ(lo.type_name, "Loopback");
    EXPECT_TRUE(lo.up);
    ASSERT_EQ(lo.ipv4.size(), 1U);
    EXPECT_EQ(lo.ipv4[0].address, *parse_ip("127.0.0.1"));
    EXPECT_EQ(lo.ipv4[0].prefix_length, 8);
    EXPECT_FALSE(lo.gateway.has_value());
    EXPECT_FALSE(snapshot->default_adapter.has_value());
    EXPECT_FALSE(routed_source_address(*parse_ip("1.1.1.1")).has_value());
}

} // namespace
} // namespace vessa::platform
