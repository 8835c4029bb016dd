#include "platform/net/adapter_reader.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <linux/if_addr.h>
#include <net/if_arp.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include "platform/net/netlink_messages.hpp"
#include "platform/net/netlink_socket.hpp"

namespace vessa::platform {

namespace {

namespace fs = std::filesystem;

std::optional<std::string> read_first_line(const fs::path& path)
{
    std::ifstream file(path);
    std::string line;
    if (!file || !std::getline(file, line)) {
        return std::nullopt;
    }
    return line;
}

// What sysfs says about one link. sysfs shows the links of the network namespace it was mounted
// in, which need not be the calling thread's: the entry counts only when its ifindex matches.
struct SysfsLink {
    std::string device_type; // DEVTYPE of the uevent ("wlan", "wwan", "bridge", ...)
    bool wireless = false;
    std::string driver;
    std::optional<std::uint32_t> speed_mbps;
};

std::optional<SysfsLink> read_sysfs_link(const std::string& name, std::uint32_t index)
{
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
        return std::nullopt;
    }
    const fs::path base = fs::path("/sys/class/net") / name;
    const auto ifindex = read_first_line(base / "ifindex");
    if (!ifindex || *ifindex != std::to_string(index)) {
        return std::nullopt;
    }
    SysfsLink link;
    std::ifstream uevent(base / "uevent");
    for (std::string line; std::getline(uevent, line);) {
        if (line.starts_with("DEVTYPE=")) {
            link.device_type = line.substr(8);
        }
    }
    std::error_code error;
    link.wireless = fs::exists(base / "wireless", error) || fs::exists(base / "phy80211", error);
    const auto driver = fs::read_symlink(base / "device" / "driver", error);
    if (!error) {
        link.driver = driver.filename().string();
    }
    // Reading speed fails (EINVAL) on a link that is down or has no notion of speed.
    if (auto speed = read_first_line(base / "speed")) {
        try {
            const long value = std::stol(*speed);
            if (value > 0 && value <= static_cast<long>(UINT32_MAX)) {
                link.speed_mbps = static_cast<std::uint32_t>(value);
            }
        } catch (const std::exception&) {
        }
    }
    return link;
}

// The gateway of each link's default route in the main table: IPv4 before IPv6, then the lowest
// metric.
std::map<std::uint32_t, IpAddress> default_gateways(const std::vector<NetlinkRoute>& v4,
                                                    const std::vector<NetlinkRoute>& v6)
{
    std::map<std::uint32_t, IpAddress> gateways;
    for (const auto* routes : {&v4, &v6}) {
        std::map<std::uint32_t, std::uint32_t> best_metric;
        std::map<std::uint32_t, IpAddress> family_gateways;
        for (const auto& route : *routes) {
            if (route.destination_length != 0 || route.table != RT_TABLE_MAIN || route.type != RTN_UNICAST ||
                !route.gateway || route.output_index == 0) {
                continue;
            }
            auto found = best_metric.find(route.output_index);
            if (found == best_metric.end() || route.priority < found->second) {
                best_metric[route.output_index] = route.priority;
                family_gateways.insert_or_assign(route.output_index, *route.gateway);
            }
        }
        for (const auto& [index, gateway] : family_gateways) {
            gateways.try_emplace(index, gateway);
        }
    }
    return gateways;
}

// ARPHRD_IP6GRE, which the C library's list lacks.
constexpr std::uint16_t kHardwareIp6Gre = 823;

constexpr std::uint32_t kUnusableAddress = IFA_F_TENTATIVE | IFA_F_DADFAILED;

} // namespace

std::string adapter_type_name(std::uint16_t hardware_type, std::string_view device_type)
{
    if (device_type == "wlan") {
        return "Wireless80211";
    }
    if (device_type == "wwan") {
        return "Wwanpp";
    }
    switch (hardware_type) {
    case ARPHRD_ETHER:
        return "Ethernet";
    case ARPHRD_IEEE80211:
    case ARPHRD_IEEE80211_PRISM:
    case ARPHRD_IEEE80211_RADIOTAP:
        return "Wireless80211";
    case ARPHRD_LOOPBACK:
        return "Loopback";
    case ARPHRD_PPP:
        return "Ppp";
    case ARPHRD_SLIP:
    case ARPHRD_CSLIP:
        return "Slip";
    case ARPHRD_ATM:
        return "Atm";
    case ARPHRD_IEEE1394:
        return "HighPerformanceSerialBus";
    case ARPHRD_NONE: // tun, WireGuard
    case ARPHRD_TUNNEL:
    case ARPHRD_TUNNEL6:
    case ARPHRD_SIT:
    case ARPHRD_IPGRE:
    case kHardwareIp6Gre:
        return "Tunnel";
    default:
        return "Unknown";
    }
}

std::optional<IpAddress> routed_source_address(const IpAddress& destination)
{
    boost::asio::io_context io;
    boost::asio::ip::udp::socket socket(io);
    boost::system::error_code error;
    socket.open(destination.is_v4() ? boost::asio::ip::udp::v4() : boost::asio::ip::udp::v6(), error);
    if (!error) {
        // Connecting a UDP socket sends nothing; it only makes the kernel choose a route and source.
        socket.connect({destination, 80}, error);
    }
    if (error) {
        return std::nullopt;
    }
    const auto local = socket.local_endpoint(error);
    if (error || local.address().is_unspecified()) {
        return std::nullopt;
    }
    return local.address();
}

std::expected<net::AdapterSnapshot, std::string> read_adapter_snapshot()
{
    auto links = netlink_dump(RTM_GETLINK, AF_UNSPEC);
    auto addresses = netlink_dump(RTM_GETADDR, AF_UNSPEC);
    auto routes_v4 = netlink_dump(RTM_GETROUTE, AF_INET);
    auto routes_v6 = netlink_dump(RTM_GETROUTE, AF_INET6);
    for (const auto* dump : {&links, &addresses, &routes_v4, &routes_v6}) {
        if (!*dump) {
            return std::unexpected(dump->error());
        }
    }
    const auto gateways = default_gateways(parse_routes(*routes_v4), parse_routes(*routes_v6));
    const auto all_addresses = parse_addresses(*addresses);

    net::AdapterSnapshot snapshot;
    for (const auto& link : parse_links(*links)) {
        net::Adapter adapter;
        adapter.index = link.index;
        adapter.system_name = link.name;
        adapter.friendly_name = link.alias;
        adapter.up = (link.flags & IFF_UP) != 0;
        const auto sysfs = read_sysfs_link(link.name, link.index);
        std::string device_type = sysfs ? sysfs->device_type : std::string();
        if (sysfs && sysfs->wireless) {
            device_type = "wlan";
        }
        adapter.type_name = adapter_type_name(link.hardware_type, device_type);
        adapter.description = sysfs && !sysfs->driver.empty() ? sysfs->driver : link.kind;
        if (sysfs) {
            adapter.link_speed_mbps = sysfs->speed_mbps;
        }
        for (const auto& address : all_addresses) {
            if (address.index != link.index || (address.flags & kUnusableAddress) != 0) {
                continue;
            }
            auto& list = address.address.is_v4() ? adapter.ipv4 : adapter.ipv6;
            list.push_back({address.address, address.prefix_length});
        }
        if (auto gateway = gateways.find(link.index); gateway != gateways.end()) {
            adapter.gateway = gateway->second;
        }
        snapshot.adapters.push_back(std::move(adapter));
    }

    if (auto source = routed_source_address(IpAddress(Ipv4Address({1, 1, 1, 1})))) {
        for (std::size_t i = 0; i < snapshot.adapters.size() && !snapshot.default_adapter; ++i) {
            const auto& v4 = snapshot.adapters[i].ipv4;
            if (std::ranges::any_of(v4, [&](const auto& entry) { return entry.address == *source; })) {
                snapshot.default_adapter = i;
            }
        }
    }
    return snapshot;
}

} // namespace vessa::platform
