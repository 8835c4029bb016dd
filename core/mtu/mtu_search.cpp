#include "core/mtu/mtu_search.hpp"

#include <algorithm>
#include <thread>

namespace vessa::mtu {

void send_mtu_event(const MtuSink& sink, const MtuEvent& event)
{
    if (!sink.deliver(mtu_event_json(event))) {
        sink.cancel.cancel();
    }
}

MtuProbeIo system_mtu_probe_io()
{
    MtuProbeIo io;
    io.echo = [](Ipv4Address destination, std::uint16_t payload) {
        const PingOptions options{.size = payload,
            .ttl = default_echo_ttl,
            .dont_fragment = true,
            .timeout_ms = static_cast<std::uint32_t>(kEchoTimeout.count())};
        return icmp_send_echo(IpAddress(destination), options);
    };
    io.pause = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); };
    return io;
}

MtuProbeResult classify_mtu_echo(const EchoOutcome& outcome)
{
    if (!outcome.error) {
        return MtuProbeResult::ok;
    }
    return *outcome.error == EchoError::too_big ? MtuProbeResult::too_big : MtuProbeResult::lost;
}

MtuProbeAnswer mtu_probe(const MtuSink& sink, const MtuProbeIo& io, Ipv4Address destination, std::uint16_t payload,
    std::uint32_t& echoes_sent)
{
    const auto outcome = io.echo(destination, payload);
    if (!outcome) {
        return MtuProbeAnswer::unavailable;
    }
    const MtuProbeResult result = classify_mtu_echo(*outcome);
    ++echoes_sent;
    send_mtu_event(sink, MtuProbe{echoes_sent, payload + kHeaderAllowance, result});
    switch (result) {
    case MtuProbeResult::ok:
        return MtuProbeAnswer::ok;
    case MtuProbeResult::too_big:
        return MtuProbeAnswer::too_big;
    case MtuProbeResult::lost:
        return MtuProbeAnswer::lost;
    }
    return MtuProbeAnswer::lost;
}

namespace {

MtuReport finish(const MtuSink& sink, MtuReport report)
{
    send_mtu_event(sink, report);
    return report;
}

// The baseline: a small echo must come back before sizes mean anything. One lost baseline is
// tried again after the usual pause. Nothing when it passed, else the report that ends the search.
std::optional<MtuReport> check_baseline(const MtuSink& sink, const MtuProbeIo& io, Ipv4Address destination,
    std::uint32_t& echoes_sent)
{
    const std::string ip = destination.to_string();
    MtuProbeAnswer answer = mtu_probe(sink, io, destination, kBaselinePayload, echoes_sent);
    if (answer == MtuProbeAnswer::ok) {
        return std::nullopt;
    }
    if (answer != MtuProbeAnswer::unavailable) {
        io.pause(kPauseBetweenEchoes);
        answer = mtu_probe(sink, io, destination, kBaselinePayload, echoes_sent);
        if (answer == MtuProbeAnswer::ok) {
            return std::nullopt;
        }
    }
    const MtuError error = answer == MtuProbeAnswer::unavailable ? MtuError::unsupported : MtuError::icmp_blocked;
    return MtuReport::failed(error, ip, echoes_sent);
}

} // namespace

MtuReport mtu_probe_loop(const MtuSink& sink, Ipv4Address destination, const MtuProbeIo& io)
{
    send_mtu_event(sink, MtuStarted{destination.to_string()});
    std::uint32_t echoes_sent = 0;
    if (auto failed = check_baseline(sink, io, destination, echoes_sent)) {
        return finish(sink, std::move(*failed));
    }

    // Payloads: good has passed, bad (and everything above it) has not.
    std::uint32_t good = kBaselinePayload;
    std::uint32_t bad = kSmallestFailingPayload;
    bool first = true;
    bool cancelled = false;
    while (echoes_sent < kMostEchoes) {
        std::uint32_t payload = kFirstSearchPayload;
        if (!first) {
            if (bad - good < 2) {
                break;
            }
            payload = good + (bad - good) / 2;
        }
        if (sink.cancel.is_cancelled()) {
            cancelled = true;
            break;
        }
        first = false;
        io.pause(kPauseBetweenEchoes);
        const MtuProbeAnswer answer =
            mtu_probe(sink, io, destination, static_cast<std::uint16_t>(payload), echoes_sent);
        if (answer == MtuProbeAnswer::unavailable) {
            break;
        }
        if (answer == MtuProbeAnswer::ok) {
            good = std::max(good, payload);
            if (bad <= good) {
                bad = good + 1;
            }
        } else {
            bad = std::min(bad, payload);
        }
    }

    MtuReport report;
    report.ip = destination.to_string();
    report.path_mtu = good + kHeaderAllowance;
    report.exact = bad - good < 2 && !cancelled;
    report.probes = echoes_sent;
    report.cancelled = cancelled;
    return finish(sink, std::move(report));
}

} // namespace vessa::mtu
