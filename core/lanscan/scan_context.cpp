#include "core/lanscan/scan_context.hpp"

namespace vessa::lanscan {

bool scan_over(const ScanContext& scan)
{
    return scan.sink.cancel.is_cancelled() || scan.pacer->give_up.load(std::memory_order_relaxed)
        || std::chrono::steady_clock::now() - scan.start > kScanTimeLimit;
}

bool in_scan_subnet(const ScanContext& scan, const Ipv4Address& address)
{
    return prefix_contains(IpAddress(address), IpAddress(scan.network), scan.bits);
}

bool host_has_evidence(const ScanContext& scan, const Ipv4Address& address)
{
    return scan.records.with([&address](const std::map<Ipv4Address, HostRecord>& records) {
        const auto found = records.find(address);
        return found != records.end() && found->second.has_evidence();
    });
}

void write_lan_event(const ScanContext& scan, const json::Json& message)
{
    if (!scan.finished.load()) {
        scan.sink.send(message);
    }
}

void report_host(ScanContext& scan, const Ipv4Address& address, const std::function<void(HostRecord&)>& change)
{
    // The record lock is taken first and the last-sent lock inside it, never the other way round;
    // the message goes out after both are released.
    const auto device = scan.records.with([&](std::map<Ipv4Address, HostRecord>& records) -> std::optional<Device> {
        HostRecord& record = records[address];
        change(record);
        if (!record.has_evidence() && address != scan.facts.own_ip) {
            return std::nullopt;
        }
        Device classified = classify_device(scan.facts, address, record);
        return scan.last_sent.with([&](std::map<Ipv4Address, Device>& sent) -> std::optional<Device> {
            const auto found = sent.find(address);
            if (found != sent.end() && found->second == classified) {
                return std::nullopt;
            }
            sent[address] = classified;
            return classified;
        });
    });
    if (device) {
        write_lan_event(scan, device->to_message());
    }
}

void send_router_once(ScanContext& scan, const json::Json& info)
{
    if (scan.router_sent.exchange(true)) {
        return;
    }
    json::Json message = json::Json::object();
    message["event"] = "router";
    message["info"] = info;
    write_lan_event(scan, message);
}

} // namespace vessa::lanscan
