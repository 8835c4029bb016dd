#include "core/portscan/port_scan.hpp"

#include <cmath>
#include <map>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/common/address_text.hpp"
#include "core/common/clock.hpp"
#include "core/common/utf8.hpp"
#include "core/lanscan/scan_pacing.hpp"
#include "core/net/tcp_connect.hpp"
#include "core/ops/tool_target.hpp"
#include "core/portscan/port_list.hpp"
#include "core/runtime/runtime.hpp"
#include "core/runtime/ticking_queue.hpp"
#include "core/state/engine_state.hpp"

namespace vessa::portscan {
namespace {

namespace asio = boost::asio;

struct Finished {
    std::uint64_t probe = 0;
    PortFinding finding;
};

using FindingQueue = TickingQueue<Finished>;

std::string_view state_text(PortState state)
{
    switch (state) {
    case PortState::open:
        return "open";
    case PortState::closed:
        return "closed";
    case PortState::filtered:
        break;
    }
    return "filtered";
}

template <class T>
json::Json optional_json(const std::optional<T>& value)
{
    return value ? json::Json(*value) : json::Json(nullptr);
}

json::Json error_message(std::string_view code)
{
    json::Json message = json::Json::object();
    message["event"] = "error";
    message["code"] = code;
    return message;
}

// What one probe shares with its scan: the queue it reports on and the abort flag it may set.
// Everything runs on the scan's strand, so neither needs a lock.
struct ScanLink {
    std::shared_ptr<FindingQueue> findings;
    std::shared_ptr<upnp::ScanPacer> pacer;
    std::shared_ptr<bool> abort;
    std::string host;
    IpAddress address;
};

asio::awaitable<PortFinding> probe_port(const ScanLink& link, std::uint16_t port)
{
    const asio::ip::tcp::endpoint endpoint(link.address, port);
    co_await lanscan::pace_send(*link.pacer);
    auto outcome = co_await net::connect_tcp(endpoint, kPortConnectLimit);
    PortFinding finding;
    finding.port = port;
    switch (outcome.state) {
    case net::ConnectState::timed_out:
        finding.state = PortState::filtered;
        break;
    case net::ConnectState::refused:
        finding.state = PortState::closed;
        break;
    case net::ConnectState::failed:
        finding.state = PortState::filtered;
        if (lanscan::is_local_send_error(outcome.error) && lanscan::pacer_backoff(*link.pacer)) {
            *link.abort = true;
        }
        break;
    case net::ConnectState::connected:
        finding.state = PortState::open;
        finding.ms = round_to_tenth(outcome.elapsed_ms);
        finding.service =
            co_await identify_open_port(std::move(*outcome.socket), port, link.host, link.address, link.pacer);
        break;
    }
    co_return finding;
}

asio::awaitable<void> run_probe(ScanLink link, std::uint64_t probe, std::uint16_t port)
{
    PortFinding finding;
    std::exception_ptr failure;
    try {
        finding = co_await probe_port(link, port);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if ((co_await asio::this_coro::cancellation_state).cancelled() != asio::cancellation_type::none) {
            co_return; // dropped by a stopped scan
        }
        // A probe that failed in a way no connect outcome names still reports, or the scan would
        // wait for it forever: what it could not tell is a filtered port.
        log_task_failure("port probe", failure);
        finding = PortFinding{};
        finding.port = port;
        finding.state = PortState::filtered;
    }
    // The queue holds as many findings as probes may be in flight, so this is never refused while
    // the scan runs.
    link.findings->push(Finished{probe, std::move(finding)});
}

json::Json started_message(const std::string& host, const IpAddress& address, std::size_t total)
{
    json::Json message = json::Json::object();
    message["event"] = "started";
    message["host"] = host;
    message["ip"] = address_text(address);
    message["total"] = static_cast<std::uint32_t>(total);
    message["perSecond"] = kScanPerSecond;
    message["concurrency"] = kScanConcurrency;
    return message;
}

json::Json progress_message(std::uint32_t done, std::size_t total)
{
    json::Json message = json::Json::object();
    message["event"] = "progress";
    message["done"] = done;
    message["total"] = static_cast<std::uint32_t>(total);
    return message;
}

struct Counts {
    std::uint32_t done = 0;
    std::uint32_t open = 0;
    std::uint32_t closed = 0;
    std::uint32_t filtered = 0;
};

// The loop of one resolved scan; runs on a strand so that probes and loop share its state.
asio::awaitable<void> scan_ports(std::string host, IpAddress address, std::vector<std::uint16_t> ports, StreamSink sink)
{
    const auto executor = co_await asio::this_coro::executor;
    const Instant start = MonotonicClock::now();
    sink.send(started_message(host, address, ports.size()));

    ScanLink link{std::make_shared<FindingQueue>(executor, kScanConcurrency, kLoopTick),
        upnp::scan_pacer(kScanConcurrency, kScanPerSecond),
        std::make_shared<bool>(false), host, address};
    std::map<std::uint64_t, std::shared_ptr<asio::cancellation_signal>> in_flight;
    std::size_t next = 0;
    std::uint64_t probe_id = 0;
    Counts counts;

    // Whatever goes wrong inside the loop, a scan that said "started" ends with "done".
    try {
        for (;;) {
            if (sink.cancel.is_cancelled()) {
                break;
            }
            while (!*link.abort && in_flight.size() < kScanConcurrency && next < ports.size()) {
                auto signal = std::make_shared<asio::cancellation_signal>();
                const std::uint64_t id = ++probe_id;
                in_flight.emplace(id, signal);
                // The completion keeps the signal alive until the probe has ended, cancelled or not.
                asio::co_spawn(executor, run_probe(link, id, ports[next++]),
                    asio::bind_cancellation_slot(signal->slot(), [signal](std::exception_ptr) {}));
            }
            if (in_flight.empty()) {
                break;
            }
            // Woken by a tick when no probe ends, to look at the cancel flag.
            auto finished = co_await link.findings->next();
            if (!finished) {
                continue;
            }
            in_flight.erase(finished->probe);
            const PortFinding& finding = finished->finding;
            ++counts.done;
            switch (finding.state) {
            case PortState::open:
                ++counts.open;
                break;
            case PortState::closed:
                ++counts.closed;
                break;
            case PortState::filtered:
                ++counts.filtered;
                break;
            }
            json::Json port_message = json::Json::object();
            port_message["event"] = "port";
            const json::Json fields = finding.to_json();
            for (const auto& [key, value] : fields.items()) {
                port_message[key] = value;
            }
            sink.send(port_message);
            sink.send(progress_message(counts.done, ports.size()));
        }
    } catch (...) {
        log_task_failure("port scan", std::current_exception());
    }
    // A cancelled scan drops its probes with their connections; none of them reports.
    for (auto& [id, signal] : in_flight) {
        signal->emit(asio::cancellation_type::terminal);
    }
    link.findings->close();

    json::Json done = json::Json::object();
    done["event"] = "done";
    done["open"] = counts.open;
    done["closed"] = counts.closed;
    done["filtered"] = counts.filtered;
    done["ms"] = elapsed_ms(start);
    done["cancelled"] = sink.cancel.is_cancelled();
    done["aborted"] = *link.abort;
    sink.send(done);
}

} // namespace

double round_to_tenth(double ms)
{
    return std::round(ms * 10.0) / 10.0;
}

json::Json PortFinding::to_json() const
{
    json::Json out = json::Json::object();
    out["port"] = port;
    out["state"] = state_text(state);
    out["ms"] = optional_json(ms);
    out["service"] = optional_json(service.service);
    out["byBanner"] = service.byBanner;
    out["banner"] = optional_json(service.banner);
    out["httpStatus"] = optional_json(service.httpStatus);
    out["httpServer"] = optional_json(service.httpServer);
    out["tls"] = optional_json(service.tls);
    out["tlsName"] = optional_json(service.tlsName);
    return out;
}

asio::awaitable<void> portscan_task(std::shared_ptr<state::EngineState> state, std::string host, std::string preset,
    std::string custom, StreamSink sink)
{
    try {
        host = std::string(trim_unicode_space(host));
        auto ports = scan_port_list(preset, custom);
        if (!ports) {
            sink.send(error_message(ports.error()));
            co_return;
        }
        if (host.empty()) {
            sink.send(error_message("cannot_resolve"));
            co_return;
        }
        const auto address = co_await resolve_tool_target(*state, host);
        if (!address) {
            sink.send(error_message("cannot_resolve"));
            co_return;
        }
        const auto executor = co_await asio::this_coro::executor;
        co_await asio::co_spawn(asio::make_strand(executor),
            scan_ports(std::move(host), *address, std::move(*ports), std::move(sink)), asio::use_awaitable);
    } catch (...) {
        log_task_failure("port scan", std::current_exception());
    }
}

} // namespace vessa::portscan
