// ScanContext: the state one LAN scan shares among its discovery channels: the addresses to probe,
// the pacer, the per-address evidence and the last Device sent for each, the page's channel and the
// stop test; with report_host, the step every channel runs after it learned something.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/common/address.hpp"
#include "core/json/json.hpp"
#include "core/lanscan/classify.hpp"
#include "core/lanscan/host_record.hpp"
#include "core/lanscan/scan_pacing.hpp"
#include "core/runtime/locked.hpp"
#include "core/runtime/stream_sink.hpp"
#include "core/upnp/upnp_http.hpp"

namespace vessa::lanscan {

inline constexpr std::uint32_t kLanPerSecond = 500;
inline constexpr std::uint32_t kLanConcurrency = 64;
inline constexpr std::chrono::seconds kScanTimeLimit{70};

struct ScanContext {
    std::vector<Ipv4Address> hosts; // ascending; the own address included
    Ipv4Address network;
    std::uint8_t bits = 24;
    bool clipped = false;
    std::shared_ptr<ScanPacer> pacer;
    std::chrono::steady_clock::time_point start;
    StreamSink sink;
    std::optional<upnp::UpnpHttpClient> http_client;
    ScanFacts facts; // own_ip and gateway_ip

    PlainLocked<std::map<Ipv4Address, HostRecord>> records;
    PlainLocked<std::map<Ipv4Address, Device>> last_sent;
    std::atomic<bool> gateway_queried{false};
    std::atomic<bool> router_sent{false};
    // Set once "done" has gone out: anything a straggler still wants to say is dropped.
    std::atomic<bool> finished{false};
};

// Cancelled, given up, or more than 70 s since the scan began.
bool scan_over(const ScanContext& scan);

bool in_scan_subnet(const ScanContext& scan, const Ipv4Address& address);

bool host_has_evidence(const ScanContext& scan, const Ipv4Address& address);

// Sends one message unless the scan has already said "done"; a refused message stops the scan.
void write_lan_event(const ScanContext& scan, const json::Json& message);

// Changes the address's record (created when missing) under the record lock, then classifies it and
// sends a "device" message when its Device differs from the last one sent. A record without
// evidence is not reported, except the scan's own address.
void report_host(ScanContext& scan, const Ipv4Address& address, const std::function<void(HostRecord&)>& change);

// The "router" message, sent only by the first caller (nothing after the first).
void send_router_once(ScanContext& scan, const json::Json& info);

} // namespace vessa::lanscan
