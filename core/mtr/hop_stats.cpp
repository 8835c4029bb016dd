#include "core/mtr/hop_stats.hpp"

#include <algorithm>
#include <cmath>

namespace vessa::mtr {

void HopStats::record_answer(double rtt_ms)
{
    ++sent;
    ++received;
    last = rtt_ms;
    best = best ? std::min(*best, rtt_ms) : rtt_ms;
    worst = worst ? std::max(*worst, rtt_ms) : rtt_ms;
    const double delta = rtt_ms - mean;
    mean += delta / received;
    m2 += (rtt_ms - mean) * delta;
}

void HopStats::record_silence()
{
    ++sent;
    last.reset();
}

double HopStats::loss_pct() const
{
    if (sent == 0) {
        return 0;
    }
    return static_cast<double>(sent - received) * 100.0 / sent;
}

std::optional<double> HopStats::stddev_ms() const
{
    if (received < 2) {
        return std::nullopt;
    }
    return std::sqrt(m2 / (received - 1));
}

std::uint8_t last_answering_ttl(const HopTable& table)
{
    for (std::size_t index = table.size(); index > 0; --index) {
        if (table[index - 1].received > 0) {
            return static_cast<std::uint8_t>(index);
        }
    }
    return 0;
}

std::string_view hop_owner_name(HopOwner owner)
{
    switch (owner) {
    case HopOwner::local:
        return "local";
    case HopOwner::provider:
        return "provider";
    case HopOwner::transit:
        return "transit";
    case HopOwner::destination:
        return "destination";
    case HopOwner::unknown:
        return "unknown";
    }
    return "unknown";
}

bool is_local_hop_address(const Ipv4Address& address)
{
    const auto bytes = address.to_bytes();
    return is_private_ipv4(bytes[0], bytes[1]) || bytes[0] == 127 || (bytes[0] == 169 && bytes[1] == 254)
        || (bytes[0] == 100 && (bytes[1] & 0xc0) == 64);
}

std::vector<HopOwner> classify_hop_owners(const HopTable& table, bool reached, std::uint8_t reached_ttl,
    const std::vector<std::optional<std::uint32_t>>& networks)
{
    // Network numbers as plain values with a flag beside each: GCC 12 misreads comparisons of
    // optionals here as reads of uninitialised memory in optimised builds.
    const auto network_of = [&](std::size_t index) {
        return index < networks.size() ? networks[index] : std::nullopt;
    };
    const bool has_destination = reached && reached_ttl >= 1 && reached_ttl <= table.size();
    const auto destination_entry = has_destination ? network_of(reached_ttl - 1U) : std::nullopt;
    const bool has_destination_network = destination_entry.has_value();
    const std::uint32_t destination_network = destination_entry.value_or(0);

    bool has_provider_network = false;
    std::uint32_t provider_network = 0;
    bool seen_other_network = false;
    std::vector<HopOwner> owners;
    owners.reserve(table.size());
    for (std::size_t index = 0; index < table.size(); ++index) {
        const auto& address = table[index].address;
        const auto entry_network = network_of(index);
        if (!address) {
            owners.push_back(HopOwner::unknown);
            continue;
        }
        if (is_local_hop_address(*address)) {
            owners.push_back(HopOwner::local);
            continue;
        }
        if (!entry_network) {
            owners.push_back(HopOwner::unknown);
            continue;
        }
        if (has_destination && index + 1U == reached_ttl) {
            owners.push_back(HopOwner::destination);
            continue;
        }
        const std::uint32_t network = *entry_network;
        if (has_destination_network && network == destination_network) {
            if (!has_provider_network) {
                has_provider_network = true;
                provider_network = network;
                owners.push_back(HopOwner::provider);
            } else {
                owners.push_back(provider_network != destination_network ? HopOwner::destination : HopOwner::provider);
            }
        } else if (!seen_other_network) {
            // The first hop outside the destination's network names the provider, even when a
            // hop inside it came earlier.
            seen_other_network = true;
            has_provider_network = true;
            provider_network = network;
            owners.push_back(HopOwner::provider);
        } else {
            owners.push_back(network == provider_network ? HopOwner::provider : HopOwner::transit);
        }
    }
    return owners;
}

json::Json HopStatsView::to_json() const
{
    json::Json out = json::Json::object();
    out["ttl"] = ttl;
    json::put_nullable(out, "ip", ip);
    json::put_nullable(out, "rdns", rdns);
    json::put_nullable(out, "asn", asn);
    json::put_nullable(out, "asName", as_name);
    json::put_nullable(out, "country", country);
    out["owner"] = hop_owner_name(owner);
    out["sent"] = sent;
    out["received"] = received;
    out["lossPct"] = loss_pct;
    json::put_nullable(out, "lastMs", last_ms);
    json::put_nullable(out, "avgMs", avg_ms);
    json::put_nullable(out, "bestMs", best_ms);
    json::put_nullable(out, "worstMs", worst_ms);
    json::put_nullable(out, "stddevMs", stddev_ms);
    out["reached"] = reached;
    return out;
}

HopViews build_hop_views(const HopTable& table, bool reached, std::uint8_t reached_ttl, const RdnsNameMap& names,
    const NetworkLookup& lookup)
{
    std::vector<std::optional<NetInfo>> networks;
    std::vector<std::optional<std::uint32_t>> numbers;
    networks.reserve(table.size());
    numbers.reserve(table.size());
    for (const auto& entry : table) {
        auto network = entry.address ? lookup(IpAddress(*entry.address)) : std::nullopt;
        numbers.push_back(network ? std::optional(network->asn) : std::nullopt);
        networks.push_back(std::move(network));
    }

    HopViews out;
    out.owners = classify_hop_owners(table, reached, reached_ttl, numbers);
    out.views.reserve(table.size());
    for (std::size_t index = 0; index < table.size(); ++index) {
        const HopStats& entry = table[index];
        HopStatsView view;
        view.ttl = static_cast<std::uint8_t>(index + 1);
        if (entry.address) {
            view.ip = entry.address->to_string();
            if (const auto found = names.find(*entry.address); found != names.end()) {
                view.rdns = found->second;
            }
        }
        if (const auto& network = networks[index]) {
            view.asn = network->asn;
            view.as_name = network->name;
            view.country = network->country;
        }
        view.owner = out.owners[index];
        view.sent = entry.sent;
        view.received = entry.received;
        view.loss_pct = entry.loss_pct();
        view.last_ms = entry.last;
        view.avg_ms = entry.received >= 1 ? std::optional(entry.mean) : std::nullopt;
        view.best_ms = entry.best;
        view.worst_ms = entry.worst;
        view.stddev_ms = entry.stddev_ms();
        view.reached = reached && view.ttl == reached_ttl;
        out.views.push_back(std::move(view));
    }
    return out;
}

} // namespace vessa::mtr
