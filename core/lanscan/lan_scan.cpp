#include "core/lanscan/lan_scan.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/common/clock.hpp"
#include "core/common/utf8.hpp"
#include "core/lanscan/mdns_channel.hpp"
#include "core/lanscan/name_channels.hpp"
#include "core/lanscan/ssdp_channel.hpp"
#include "core/runtime/run_all.hpp"
#include "core/runtime/runtime.hpp"
#include "core/ping/icmp_client.hpp"

namespace vessa::lanscan {
namespace {

namespace asio = boost::asio;

std::optional<Ipv4Address> parse_v4(std::string_view text)
{
    text = trim_unicode_space(text);
    boost::system::error_code error;
    const auto address = asio::ip::make_address_v4(std::string(text), error);
    if (error) {
        return std::nullopt;
    }
    return address;
}

bool is_private(const Ipv4Address& address)
{
    const auto octets = address.to_bytes();
    return octets[0] == 10 || (octets[0] == 172 && octets[1] >= 16 && octets[1] <= 31)
        || (octets[0] == 192 && octets[1] == 168);
}

bool is_link_local(const Ipv4Address& address)
{
    const auto octets = address.to_bytes();
    return octets[0] == 169 && octets[1] == 254;
}

json::Json error_message(std::string_view code)
{
    json::Json message = json::Json::object();
    message["event"] = "error";
    message["code"] = code;
    return message;
}

// Each channel on a strand of its own: a channel's sender and receiver share its socket.
asio::awaitable<void> on_strand(asio::awaitable<void> channel)
{
    const auto executor = co_await asio::this_coro::executor;
    co_await asio::co_spawn(asio::make_strand(executor), std::move(channel), asio::use_awaitable);
}

// The last message of a scan that said "started", however the scan ended.
void send_done(ScanContext& scan)
{
    json::Json done = json::Json::object();
    done["event"] = "done";
    done["devices"] = static_cast<std::uint32_t>(
        scan.last_sent.with([](const std::map<Ipv4Address, Device>& sent) { return sent.size(); }));
    done["ms"] = elapsed_ms(scan.start);
    done["cancelled"] = scan.sink.cancel.is_cancelled();
    done["aborted"] = scan.pacer->give_up.load();
    write_lan_event(scan, done);
    scan.finished = true;
}

} // namespace

std::expected<ScanPlan, std::string> plan_scan(const ScanRequest& request)
{
    const auto own = parse_v4(request.local_ip);
    if (!own) {
        return std::unexpected("bad_address");
    }
    if (!is_private(*own) && !is_link_local(*own)) {
        return std::unexpected("not_lan");
    }
    if (request.prefix > 30) {
        return std::unexpected("too_small");
    }
    ScanPlan plan;
    plan.own = *own;
    plan.bits = request.prefix <= 24 ? 24 : request.prefix;
    plan.clipped = request.prefix < 24;
    const std::uint32_t mask = 0xFFFFFFFFu << (32 - plan.bits);
    const std::uint32_t network = own->to_uint() & mask;
    plan.network = Ipv4Address(network);
    const std::uint32_t broadcast = network + ~mask;
    for (std::uint32_t address = network + 1; address < broadcast; ++address) {
        plan.hosts.emplace_back(address);
    }
    plan.gateway = parse_v4(request.gateway);
    for (const auto& server : request.dns) {
        if (const auto address = parse_v4(server); address && is_private(*address)) {
            plan.dns_server = address;
            break;
        }
    }
    if (!plan.dns_server) {
        plan.dns_server = plan.gateway;
    }
    return plan;
}

asio::awaitable<void> run_lan_scan(ScanRequest request, StreamSink sink, NeighbourReader neighbours)
{
    // Kept outside the try: a scan that said "started" says "done" however its channels end.
    std::shared_ptr<ScanContext> scan;
    std::shared_ptr<IcmpClient> echo;
    try {
        const auto start = std::chrono::steady_clock::now();
        auto plan = plan_scan(request);
        if (!plan) {
            sink.send(error_message(plan.error()));
            co_return;
        }
        auto context = std::make_shared<ScanContext>();
        context->hosts = std::move(plan->hosts);
        context->network = plan->network;
        context->bits = plan->bits;
        context->clipped = plan->clipped;
        context->pacer = upnp::scan_pacer(kLanConcurrency, kLanPerSecond);
        context->start = start;
        context->sink = std::move(sink);
        context->facts = ScanFacts{plan->own, plan->gateway};

        json::Json started = json::Json::object();
        started["event"] = "started";
        started["subnet"] = plan->network.to_string() + "/" + std::to_string(plan->bits);
        started["hosts"] = static_cast<std::uint32_t>(context->hosts.size());
        started["clipped"] = plan->clipped;
        started["localIp"] = plan->own.to_string();
        started["gatewayIp"] = plan->gateway ? json::Json(plan->gateway->to_string()) : json::Json(nullptr);
        started["perSecond"] = kLanPerSecond;
        started["concurrency"] = kLanConcurrency;
        write_lan_event(*context, started);
        scan = context;

        scan->http_client = upnp::upnp_http_client();
        if (in_scan_subnet(*scan, plan->own)) {
            report_host(*scan, plan->own, [](HostRecord&) {});
        }

        const auto executor = co_await asio::this_coro::executor;
        auto mdns_socket = open_scan_socket(executor, plan->own);
        auto ssdp_socket = open_scan_socket(executor, plan->own);
        auto netbios_socket = open_scan_socket(executor, plan->own);
        auto rdns_socket = open_scan_socket(executor, plan->own);
        // The sweep's echoes go through a client of the scan's own, so its hundreds of echoes in
        // flight never queue behind (or in front of) the monitor's.
        if (auto created = IcmpClient::create(executor, platform::IcmpFamily::v4)) {
            echo = std::move(*created);
        }

        std::vector<asio::awaitable<void>> channels;
        channels.push_back(on_strand(host_sweep(scan, echo, std::move(neighbours))));
        channels.push_back(on_strand(mdns_browse(scan, mdns_socket)));
        channels.push_back(on_strand(ssdp_scan(scan, ssdp_socket)));
        channels.push_back(on_strand(netbios_scan(scan, netbios_socket)));
        channels.push_back(on_strand(reverse_dns_scan(scan, rdns_socket, plan->dns_server)));
        co_await run_all(std::move(channels));
    } catch (...) {
        log_task_failure("LAN scan", std::current_exception());
    }
    if (echo) {
        echo->close();
    }
    if (scan) {
        send_done(*scan);
    }
}

} // namespace vessa::lanscan
