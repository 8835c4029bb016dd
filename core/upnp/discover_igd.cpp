#include "core/upnp/discover_igd.hpp"

#include <array>
#include <set>
#include <string>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/net/source_address.hpp"
#include "core/runtime/time_limit.hpp"
#include "core/ssdp/ssdp_message.hpp"
#include "core/upnp/device_description.hpp"
#include "core/upnp/query_igd.hpp"
#include "core/upnp/scan_pacer.hpp"
#include "core/upnp/upnp_http.hpp"
#include "core/upnp/upnp_url.hpp"

namespace vessa::upnp {
namespace {

using boost::asio::ip::udp;

constexpr auto kAsTuple = boost::asio::as_tuple(boost::asio::use_awaitable);
constexpr std::size_t kDatagramBuffer = 2'048;
// Answers kept per group (the gateway's own, everyone else's). Devices answer a few times each;
// the cap only keeps a flood of answers from growing without end.
constexpr std::size_t kMaxKeptReplies = 512;

constexpr std::array<std::string_view, 3> kDiscoveryTargets = {
    "urn:schemas-upnp-org:device:InternetGatewayDevice:1",
    "urn:schemas-upnp-org:device:InternetGatewayDevice:2",
    "ssdp:all",
};

struct ReceivedReply {
    ssdp::SsdpReply reply;
    Ipv4Address sender;
};

// Answers in the order they are tried: the gateway's own first, then the others, each in order of
// arrival.
struct CollectedReplies {
    std::vector<ReceivedReply> from_gateway;
    std::vector<ReceivedReply> others;
};

boost::asio::awaitable<std::optional<udp::socket>> open_search_socket(const udp::endpoint& local)
{
    udp::socket socket(co_await boost::asio::this_coro::executor);
    boost::system::error_code error;
    socket.open(udp::v4(), error);
    if (!error) {
        socket.bind(local, error);
    }
    if (error) {
        co_return std::nullopt;
    }
    co_return std::move(socket);
}

boost::asio::awaitable<CollectedReplies> collect_replies(udp::socket& socket, std::optional<Ipv4Address> gateway,
                                                         std::chrono::steady_clock::time_point until)
{
    CollectedReplies collected;
    std::array<std::uint8_t, kDatagramBuffer> buffer{};
    for (auto now = std::chrono::steady_clock::now(); now < until; now = std::chrono::steady_clock::now()) {
        udp::endpoint sender;
        auto received = co_await with_time_limit(
            until - now, socket.async_receive_from(boost::asio::buffer(buffer), sender, kAsTuple));
        if (!received) {
            break; // listening time is over
        }
        const auto [error, size] = *received;
        if (error) {
            break;
        }
        auto reply = ssdp::parse_ssdp_reply(std::span<const std::uint8_t>(buffer.data(), size));
        if (!reply || !sender.address().is_v4()) {
            continue;
        }
        const Ipv4Address from = sender.address().to_v4();
        auto& group = gateway && from == *gateway ? collected.from_gateway : collected.others;
        if (group.size() < kMaxKeptReplies) {
            group.push_back({std::move(*reply), from});
        }
    }
    co_return collected;
}

// The description at `location`, or nothing when the fetch fails, is too large or does not parse.
boost::asio::awaitable<std::optional<DeviceDescription>> fetch_description(const UpnpHttpClient& client,
    std::shared_ptr<ScanPacer> pacer, ParsedUrl location)
{
    const auto permit = co_await pacer_wait(std::move(pacer));
    HttpRequest request;
    request.url = std::move(location);
    request.headers = {{"Connection", "close"}};
    auto response = co_await http_send(client, std::move(request));
    if (!response || response->status() < 200 || response->status() > 299) {
        co_return std::nullopt;
    }
    const auto body = co_await read_body_limited(*response);
    if (!body) {
        co_return std::nullopt;
    }
    co_return parse_device_description(*body);
}

} // namespace

boost::asio::awaitable<IgdDiscovery> discover_igd(std::optional<Ipv4Address> gateway, DiscoveryLimits limits)
{
    const udp::endpoint group(boost::asio::ip::make_address_v4(ssdp::kMulticastAddress), ssdp::kPort);
    auto socket = co_await open_search_socket(net::local_address_for(group.address()));
    if (!socket) {
        co_return IgdDiscovery{};
    }
    for (const std::string_view target : kDiscoveryTargets) {
        const std::string message = ssdp::ssdp_search(target);
        co_await socket->async_send_to(boost::asio::buffer(message), group, kAsTuple);
    }
    const auto listen_until = std::chrono::steady_clock::now() + limits.listen_after_last_send;
    CollectedReplies collected = co_await collect_replies(*socket, gateway, listen_until);
    socket->close();

    auto client = upnp_http_client();
    if (!client) {
        co_return IgdDiscovery{};
    }
    client->request_timeout = limits.request_timeout;
    const auto pacer = scan_pacer(8, 100);
    std::set<std::string> visited;
    for (auto* group_of_replies : {&collected.from_gateway, &collected.others}) {
        for (const ReceivedReply& received : *group_of_replies) {
            if (!received.reply.location) {
                continue;
            }
            auto location = parse_url(*received.reply.location);
            if (!location || location->scheme != "http" || location->host != received.sender.to_string()
                || visited.contains(location->text) || visited.size() >= limits.max_locations) {
                continue;
            }
            visited.insert(location->text);
            const std::string location_text = location->text;
            auto description = co_await with_time_limit(limits.fetch_time_limit,
                                                        fetch_description(*client, pacer, std::move(*location)));
            if (!description || !*description) {
                continue;
            }
            auto router = co_await query_igd(*client, pacer, location_text, std::move(**description),
                                                limits.query_time_limit);
            if (!router) {
                continue;
            }
            IgdDiscovery found;
            if (router->externalIp) {
                if (const auto address = parse_ip(*router->externalIp); address && address->is_v4()) {
                    found.wan_address = address->to_v4();
                }
            }
            found.router = std::move(router);
            co_return found;
        }
    }
    co_return IgdDiscovery{};
}

} // namespace vessa::upnp
