#include "core/lanscan/ssdp_channel.hpp"

#include <array>
#include <set>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/runtime/time_limit.hpp"
#include "core/ssdp/ssdp_message.hpp"
#include "core/upnp/device_description.hpp"
#include "core/upnp/query_igd.hpp"
#include "core/upnp/upnp_url.hpp"

namespace vessa::lanscan {
namespace {

namespace asio = boost::asio;
using asio::ip::udp;

// What a description fetch tells the channel: that its description is the first gateway's (sent
// as soon as it parsed, while the gateway's own queries still run), and that it has ended.
enum class FetchNewsKind { gateway_found, ended };
struct FetchNews {
    FetchNewsKind kind = FetchNewsKind::ended;
    bool queried_gateway = false; // with `ended`: this fetch ran the gateway's queries
};
using FetchChannel = asio::experimental::concurrent_channel<void(boost::system::error_code, FetchNews)>;

asio::awaitable<std::optional<upnp::DeviceDescription>> fetch_description(ScanContext& scan, upnp::ParsedUrl url)
{
    std::optional<std::string> body;
    {
        // The permit is held while the body downloads and given back before anything else.
        const auto permit = co_await take_scan_permit(scan.pacer);
        upnp::HttpRequest request;
        request.url = std::move(url);
        request.headers = {{"Connection", "close"}};
        auto response = co_await upnp::http_send(*scan.http_client, std::move(request));
        if (!response || response->status() < 200 || response->status() > 299) {
            co_return std::nullopt;
        }
        body = co_await upnp::read_body_limited(*response);
    }
    if (!body) {
        co_return std::nullopt;
    }
    co_return upnp::parse_device_description(*body);
}

asio::awaitable<void> description_fetch(std::shared_ptr<ScanContext> scan, upnp::ParsedUrl url, Ipv4Address device,
    std::shared_ptr<FetchChannel> news)
{
    bool queried = false;
    try {
        const std::string location = url.text;
        auto description = co_await fetch_description(*scan, std::move(url));
        if (description) {
            const bool gateway = upnp::is_gateway_device(*description);
            if (in_scan_subnet(*scan, device)) {
                report_host(*scan, device, [&](HostRecord& record) {
                    if (!record.description || (gateway && !upnp::is_gateway_device(*record.description))) {
                        record.description = *description;
                    }
                });
            }
            if (gateway && !scan->gateway_queried.exchange(true)) {
                // The router counts as found from here on; its queries run within their own bound
                // before anything is said about it.
                queried = true;
                news->try_send(boost::system::error_code{}, FetchNews{FetchNewsKind::gateway_found, false});
                auto info = co_await upnp::query_igd(*scan->http_client, scan->pacer, location, std::move(*description));
                if (!scan->sink.cancel.is_cancelled()) {
                    send_router_once(*scan, info ? info->to_json() : json::Json(nullptr));
                }
            }
        }
    } catch (...) {
        // A failed fetch leaves no trace, like one that found nothing.
    }
    news->try_send(boost::system::error_code{}, FetchNews{FetchNewsKind::ended, queried});
}

struct FetchTally {
    std::size_t running = 0;
    bool router_found = false;
    bool gateway_fetch_running = false;

    void note(const FetchNews& news)
    {
        if (news.kind == FetchNewsKind::gateway_found) {
            router_found = true;
            gateway_fetch_running = true;
            return;
        }
        --running;
        if (news.queried_gateway) {
            gateway_fetch_running = false;
        }
    }
};

// Notes every piece of news that has already arrived.
void drain(FetchChannel& news, FetchTally& tally)
{
    while (news.try_receive([&tally](boost::system::error_code, FetchNews item) { tally.note(item); })) {
    }
}

void handle_answer(std::shared_ptr<ScanContext>& scan, const Datagram& datagram, std::span<const std::uint8_t> bytes,
    std::set<std::string>& fetched, FetchTally& tally, const std::shared_ptr<FetchChannel>& news,
    const asio::any_io_executor& executor)
{
    if (!datagram.sender.address().is_v4()) {
        return;
    }
    const Ipv4Address from = datagram.sender.address().to_v4();
    if (!in_scan_subnet(*scan, from)) {
        return;
    }
    const auto reply = ssdp::parse_ssdp_reply(bytes.first(datagram.size));
    if (!reply) {
        return;
    }
    report_host(*scan, from, [&reply](HostRecord& record) {
        record.ssdp_seen = true;
        if (reply->st && !reply->st->empty() && record.ssdp_types.size() < kMaxSsdpTypes) {
            record.ssdp_types.insert(*reply->st);
        }
        if (!record.ssdp_server) {
            record.ssdp_server = reply->server;
        }
    });
    if (!reply->location || !scan->http_client) {
        return;
    }
    auto url = upnp::parse_url(*reply->location);
    if (!url || url->scheme != "http" || url->host != from.to_string() || fetched.size() >= kMaxFetchedLocations
        || fetched.contains(*reply->location)) {
        return;
    }
    fetched.insert(*reply->location);
    ++tally.running;
    asio::co_spawn(executor, description_fetch(scan, std::move(*url), from, news), asio::detached);
}

} // namespace

asio::awaitable<void> ssdp_scan(std::shared_ptr<ScanContext> scan, ScanSocket socket)
{
    if (!socket) {
        if (!scan->sink.cancel.is_cancelled()) {
            send_router_once(*scan, nullptr);
        }
        co_return;
    }
    const auto executor = co_await asio::this_coro::executor;
    const auto news = std::make_shared<FetchChannel>(executor, 2 * kMaxFetchedLocations + 2);
    FetchTally tally;
    std::set<std::string> fetched;
    std::array<std::uint8_t, 4'096> buffer{};
    const udp::endpoint group(asio::ip::make_address_v4(ssdp::kMulticastAddress), ssdp::kPort);

    const auto listen_end = std::chrono::steady_clock::now() + kSsdpListen;
    auto next_round = std::chrono::steady_clock::now();
    int rounds = 0;
    while (!scan_over(*scan) && std::chrono::steady_clock::now() < listen_end) {
        if (rounds < kSsdpRounds && std::chrono::steady_clock::now() >= next_round) {
            ++rounds;
            next_round = std::chrono::steady_clock::now() + kSsdpRoundSpacing;
            for (const std::string_view target : ssdp::kSearchTargets) {
                const std::string search = ssdp::ssdp_search(target);
                const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(search.data()), search.size());
                co_await paced_send(*socket, *scan, bytes, group);
            }
        }
        const auto datagram = co_await recv_until(*socket, buffer, std::chrono::steady_clock::now() + kReceiveSlice, *scan);
        if (datagram) {
            handle_answer(scan, *datagram, buffer, fetched, tally, news, executor);
        }
        drain(*news, tally);
    }

    // The fetches still running: each next one within 4 s; the gateway's own queries have their
    // own bound and are waited for however long they take within it. Their news is looked at every
    // 50 ms rather than waited for: a receive cut off by a time limit can drop the news it took, and
    // leaves the channel refusing news until the next receive.
    constexpr std::chrono::milliseconds news_poll{50};
    auto quiet_since = std::chrono::steady_clock::now();
    while (!scan_over(*scan) && tally.running > 0) {
        const auto before = tally.running;
        co_await sleep_for(news_poll);
        drain(*news, tally);
        if (tally.running != before) {
            quiet_since = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - quiet_since > kFetchQuietLimit && !tally.gateway_fetch_running) {
            break;
        }
    }
    if (!scan->sink.cancel.is_cancelled() && (!tally.router_found || scan_over(*scan))) {
        // No gateway answered, or the scan ended before the gateway's queries did: the page still
        // gets its one router message.
        send_router_once(*scan, nullptr);
    }
}

} // namespace vessa::lanscan
