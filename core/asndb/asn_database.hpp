// The offline IPv4 → autonomous-system table compiled into the program. Start-up installs the
// embedded block once; from then on any thread looks addresses up without locks, traffic or disk.
// The block is never copied or parsed: a lookup is one binary search over the range starts.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "core/common/address.hpp"
#include "core/json/json.hpp"

namespace vessa {

// Who announces an address: AS number, country code (may be empty) and the AS's name.
struct NetInfo {
    std::uint32_t asn = 0;
    std::string country;
    std::string name;

    // {"asn", "country", "name"} in that order.
    json::Json to_json() const;
    // All three keys are required.
    static std::expected<NetInfo, std::string> from_json(const json::Json& value);

    friend bool operator==(const NetInfo&, const NetInfo&) = default;
};

// A data block and the values fixed with it when the program was built. The header inside the
// block is not read: these values are trusted instead, and every read is still bounds-checked.
struct AsnBlock {
    std::span<const std::uint8_t> bytes;
    std::uint32_t range_count = 0;
    std::uint32_t record_count = 0;
    std::uint64_t build_time = 0;
};

// The lookup over one block: IPv4 and IPv4-mapped IPv6 addresses only; none for addresses in
// ranges that belong to no AS and for anything a damaged block cannot answer.
std::optional<NetInfo> lookup_in_block(const AsnBlock& block, const IpAddress& address);

// A write-once holder of the installed block. The program has one (below); tests make their own.
class AsnDatabaseCell {
public:
    // Stores `block` the first time; later calls change nothing.
    void install(const AsnBlock& block);
    bool installed() const;
    // None until installation has completed; it never waits for it.
    std::optional<NetInfo> lookup(const IpAddress& address) const;

private:
    std::once_flag once_;
    std::atomic<bool> installed_{false};
    AsnBlock block_;
};

// The process-wide database.
void install_asn_database(const AsnBlock& block);
bool asn_database_installed();
std::optional<NetInfo> asn_lookup(const IpAddress& address);
std::optional<NetInfo> asn_for_address(const std::optional<IpAddress>& address);

} // namespace vessa
