#include "core/net/source_address.hpp"

#include "core/common/address.hpp"
#include "platform/net/adapter_reader.hpp"

namespace vessa::net {

namespace {

bool is_link_local_v6(const Ipv6Address& address)
{
    const auto bytes = address.to_bytes();
    return bytes[0] == 0xfe && (bytes[1] & 0xc0) == 0x80;
}

bool same_family(const IpAddress& a, const IpAddress& b)
{
    return a.is_v4() == b.is_v4();
}

IpAddress unspecified_like(const IpAddress& destination)
{
    return destination.is_v4() ? IpAddress(Ipv4Address::any()) : IpAddress(Ipv6Address::any());
}

} // namespace

InterfaceAddressTable build_address_table(const AdapterSnapshot& snapshot)
{
    InterfaceAddressTable table;
    for (const auto& adapter : snapshot.adapters) {
        if (!adapter.up) {
            continue;
        }
        table.entries.insert(table.entries.end(), adapter.ipv4.begin(), adapter.ipv4.end());
        table.entries.insert(table.entries.end(), adapter.ipv6.begin(), adapter.ipv6.end());
    }
    if (const Adapter* adapter = snapshot.default_one()) {
        if (!adapter->ipv4.empty()) {
            table.default_v4 = adapter->ipv4.front().address;
        }
        for (const auto& entry : adapter->ipv6) {
            const auto v6 = entry.address.to_v6();
            if (!is_link_local_v6(v6) && !v6.is_loopback()) {
                table.default_v6 = entry.address;
                break;
            }
        }
    }
    return table;
}

std::optional<IpAddress> choose_source_address(const InterfaceAddressTable& table, const IpAddress& destination)
{
    const InterfaceAddress* best = nullptr;
    for (const auto& entry : table.entries) {
        if (!same_family(entry.address, destination) || entry.prefix_length == 0 ||
            !prefix_contains(destination, entry.address, entry.prefix_length)) {
            continue;
        }
        // ">=": of equally long prefixes the later entry wins.
        if (best == nullptr || entry.prefix_length >= best->prefix_length) {
            best = &entry;
        }
    }
    std::optional<IpAddress> chosen;
    if (best != nullptr) {
        chosen = best->address;
    } else {
        chosen = destination.is_v4() ? table.default_v4 : table.default_v6;
    }
    if (chosen && chosen->is_loopback()) {
        return std::nullopt;
    }
    return chosen;
}

SourceAddressCache::SourceAddressCache(AdapterLister list_adapters, Clock clock)
    : list_adapters_(std::move(list_adapters)), clock_(std::move(clock))
{
}

boost::asio::ip::udp::endpoint SourceAddressCache::local_address_for(const IpAddress& destination)
{
    std::lock_guard lock(mutex_);
    const auto now = clock_();
    if (!built_at_ || now - *built_at_ > kMaxAge) {
        table_ = build_address_table(list_adapters_());
        built_at_ = now;
    }
    return {choose_source_address(table_, destination).value_or(unspecified_like(destination)), 0};
}

boost::asio::ip::udp::endpoint local_address_for(const IpAddress& destination)
{
    static SourceAddressCache cache([] {
        auto snapshot = platform::read_adapter_snapshot();
        return snapshot ? std::move(*snapshot) : AdapterSnapshot{};
    });
    return cache.local_address_for(destination);
}

} // namespace vessa::net
