// Source-address choice from a warm table: every UDP probe and name-server socket asks for one, so
// between rebuilds it must cost a scan of a few entries and no listing of the system's adapters.
// The listing here is a fixed table, so the benchmark touches no network.
#include <benchmark/benchmark.h>

#include "core/net/source_address.hpp"

namespace {

using vessa::IpAddress;

vessa::net::AdapterSnapshot typical_machine()
{
    auto address = [](const char* text, std::uint8_t prefix) {
        return vessa::net::InterfaceAddress{*vessa::parse_ip(text), prefix};
    };
    vessa::net::AdapterSnapshot snapshot;
    snapshot.adapters.push_back({.system_name = "lo", .up = true, .ipv4 = {address("127.0.0.1", 8)},
                                 .ipv6 = {address("::1", 128)}});
    snapshot.adapters.push_back({.system_name = "wlan0", .up = true, .ipv4 = {address("192.168.1.20", 24)},
                                 .ipv6 = {address("fe80::20", 64), address("2001:db8:1::20", 64)}});
    snapshot.adapters.push_back({.system_name = "docker0", .up = true, .ipv4 = {address("172.17.0.1", 16)}});
    snapshot.adapters.push_back({.system_name = "wg0", .up = true, .ipv4 = {address("10.8.0.2", 24)}});
    snapshot.default_adapter = 1;
    return snapshot;
}

void BM_LocalAddressForFromWarmTable(benchmark::State& state)
{
    int listings = 0;
    vessa::net::SourceAddressCache cache([&] {
        ++listings;
        return typical_machine();
    });
    const IpAddress destinations[] = {*vessa::parse_ip("192.168.1.1"), *vessa::parse_ip("8.8.8.8"),
                                      *vessa::parse_ip("10.8.0.1"), *vessa::parse_ip("2606:4700:4700::1111")};
    std::size_t next = 0;
    for (auto _ : state) {
        auto chosen = cache.local_address_for(destinations[next]);
        benchmark::DoNotOptimize(chosen);
        next = (next + 1) % std::size(destinations);
    }
    state.counters["listings"] = listings;
}
BENCHMARK(BM_LocalAddressForFromWarmTable);

} // namespace
