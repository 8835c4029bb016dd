// The per-hop statistics of the path-loss trace: what one TTL has seen over all rounds, how the
// page sees it, and who is likely to own each hop.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/asndb/asn_database.hpp"
#include "core/common/address.hpp"
#include "core/json/json.hpp"

namespace vessa::mtr {

// One TTL's counters and round trips. The mean and the sum of squared deviations are kept with
// Welford's method, so the standard deviation stays exact over thousands of rounds.
struct HopStats {
    // The address that answered most recently at this TTL.
    std::optional<Ipv4Address> address;
    std::uint32_t sent = 0;
    std::uint32_t received = 0;
    // Emptied when the latest probe got no answer.
    std::optional<double> last;
    std::optional<double> best;
    std::optional<double> worst;
    double mean = 0;
    double m2 = 0;

    void record_answer(double rtt_ms);
    void record_silence();

    // (sent − received) × 100 / sent; 0 before the first probe.
    double loss_pct() const;
    // Sample standard deviation; none until two answers.
    std::optional<double> stddev_ms() const;
};

// Entry i holds TTL i + 1.
using HopTable = std::vector<HopStats>;

// The TTL of the deepest entry that ever answered, or 0.
std::uint8_t last_answering_ttl(const HopTable& table);

enum class HopOwner : std::uint8_t { local, provider, transit, destination, unknown };

// "local", "provider", "transit", "destination", "unknown".
std::string_view hop_owner_name(HopOwner owner);

// Private, loopback, link-local or shared address space (100.64.0.0/10): a hop inside the home or
// the provider's carrier-grade NAT, which no network registry can place.
bool is_local_hop_address(const Ipv4Address& address);

// One owner per entry, from each entry's network number (none when unknown). The destination's
// network is that of the entry at `reached_ttl`; the first public network on the way that differs
// from it (or equals it, when nothing else came first) is the provider's.
std::vector<HopOwner> classify_hop_owners(const HopTable& table, bool reached, std::uint8_t reached_ttl,
    const std::vector<std::optional<std::uint32_t>>& networks);

// How the page sees one entry; every key is always written, absent values as null.
struct HopStatsView {
    std::uint8_t ttl = 0;
    std::optional<std::string> ip;
    std::optional<std::string> rdns;
    std::optional<std::uint32_t> asn;
    std::optional<std::string> as_name;
    std::optional<std::string> country;
    HopOwner owner = HopOwner::unknown;
    std::uint32_t sent = 0;
    std::uint32_t received = 0;
    double loss_pct = 0;
    std::optional<double> last_ms;
    std::optional<double> avg_ms;
    std::optional<double> best_ms;
    std::optional<double> worst_ms;
    std::optional<double> stddev_ms;
    bool reached = false;

    // ttl, ip, rdns, asn, asName, country, owner, sent, received, lossPct, lastMs, avgMs, bestMs,
    // worstMs, stddevMs, reached.
    json::Json to_json() const;
};

// Reverse names found so far: an address maps to its name, or to none when the lookup found none.
using RdnsNameMap = std::map<Ipv4Address, std::optional<std::string>>;

// Who announces an address (the embedded database in the program; tests give their own).
using NetworkLookup = std::function<std::optional<NetInfo>(const IpAddress&)>;

struct HopViews {
    std::vector<HopStatsView> views;
    std::vector<HopOwner> owners;
};

// The views of the whole table in TTL order, with each entry's network and owner.
HopViews build_hop_views(const HopTable& table, bool reached, std::uint8_t reached_ttl, const RdnsNameMap& names,
    const NetworkLookup& lookup);

} // namespace vessa::mtr
