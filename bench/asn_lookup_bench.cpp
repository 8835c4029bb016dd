// Lookups per second in the embedded AS table: one binary search and the two result texts.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/base/random.hpp"
#include "data/asn/embedded_asn_database.hpp"

namespace {

std::vector<vessa::IpAddress> random_addresses(std::size_t count)
{
    std::vector<vessa::IpAddress> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        out.emplace_back(vessa::Ipv4Address(static_cast<std::uint32_t>(vessa::random_u64())));
    }
    return out;
}

void BM_AsnLookupRandomAddresses(benchmark::State& state)
{
    vessa::install_embedded_asn_database();
    const auto addresses = random_addresses(4096);
    std::size_t next = 0;
    for (auto _ : state) {
        auto found = vessa::asn_lookup(addresses[next]);
        benchmark::DoNotOptimize(found);
        next = (next + 1) % addresses.size();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_AsnLookupRandomAddresses);

void BM_AsnLookupKnownAddress(benchmark::State& state)
{
    vessa::install_embedded_asn_database();
    const vessa::IpAddress address = boost::asio::ip::make_address("8.8.8.8");
    for (auto _ : state) {
        auto found = vessa::asn_lookup(address);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_AsnLookupKnownAddress);

} // namespace
