#include "core/asndb/asn_database.hpp"

#include <limits>
#include <string_view>

#include "core/asndb/asn_block_format.hpp"
#include "core/common/utf8.hpp"
#include "core/json/record_reader.hpp"

namespace vessa {
namespace {

using asndb::format::kHeaderSize;
using asndb::format::kRecordSize;

// Bounds-checked little-endian reads; nothing when the bytes are not all inside the block.
std::optional<std::uint32_t> read_u32(std::span<const std::uint8_t> bytes, std::uint64_t offset)
{
    if (offset > bytes.size() || bytes.size() - offset < 4) {
        return std::nullopt;
    }
    const std::uint8_t* p = bytes.data() + offset;
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
        | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::optional<std::uint16_t> read_u16(std::span<const std::uint8_t> bytes, std::uint64_t offset)
{
    if (offset > bytes.size() || bytes.size() - offset < 2) {
        return std::nullopt;
    }
    const std::uint8_t* p = bytes.data() + offset;
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::string_view chars_at(std::span<const std::uint8_t> bytes, std::uint64_t offset, std::uint64_t length)
{
    return {reinterpret_cast<const char*>(bytes.data() + offset), static_cast<std::size_t>(length)};
}

AsnDatabaseCell& process_database()
{
    static AsnDatabaseCell cell;
    return cell;
}

} // namespace

json::Json NetInfo::to_json() const
{
    json::Json out = json::Json::object();
    out["asn"] = asn;
    out["country"] = country;
    out["name"] = name;
    return out;
}

std::expected<NetInfo, std::string> NetInfo::from_json(const json::Json& value)
{
    static constexpr std::string_view kFields[] = {"asn", "country", "name"};
    auto reader = json::RecordReader::open(value, "struct NetInfo", kFields);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    auto asn = reader->required<std::uint32_t>("asn");
    if (!asn) {
        return std::unexpected(asn.error());
    }
    auto country = reader->required<std::string>("country");
    if (!country) {
        return std::unexpected(country.error());
    }
    auto name = reader->required<std::string>("name");
    if (!name) {
        return std::unexpected(name.error());
    }
    return NetInfo{*asn, std::move(*country), std::move(*name)};
}

std::optional<NetInfo> lookup_in_block(const AsnBlock& block, const IpAddress& address)
{
    Ipv4Address v4;
    if (address.is_v4()) {
        v4 = address.to_v4();
    } else if (const auto mapped = mapped_ipv4(address.to_v6())) {
        v4 = *mapped;
    } else {
        return std::nullopt;
    }
    const std::uint32_t a = v4.to_uint();
    const std::span<const std::uint8_t> bytes = block.bytes;
    const std::uint64_t n = block.range_count;

    // Upper bound: afterwards `lo` is the number of range starts that are at most `a`.
    std::uint64_t lo = 0;
    std::uint64_t hi = n;
    while (lo < hi) {
        const std::uint64_t mid = (lo + hi) / 2;
        const auto start = read_u32(bytes, kHeaderSize + 4 * mid);
        if (!start) {
            return std::nullopt;
        }
        if (*start > a) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    if (lo == 0) {
        return std::nullopt;
    }
    const auto index = read_u32(bytes, kHeaderSize + 4 * n + 4 * (lo - 1));
    if (!index || *index == 0 || *index >= block.record_count) {
        return std::nullopt;
    }

    const std::uint64_t record = kHeaderSize + 8 * n + kRecordSize * static_cast<std::uint64_t>(*index);
    const std::uint64_t pool = kHeaderSize + 8 * n + kRecordSize * static_cast<std::uint64_t>(block.record_count);
    const auto asn = read_u32(bytes, record);
    const auto name_offset = read_u32(bytes, record + asndb::format::kRecordNameOffset);
    const auto name_length = read_u16(bytes, record + asndb::format::kRecordNameLengthOffset);
    if (!asn || !name_offset || !name_length) {
        return std::nullopt;
    }
    const std::uint64_t name_start = pool + *name_offset;
    if (name_start > bytes.size() || bytes.size() - name_start < *name_length) {
        return std::nullopt;
    }
    const std::string country = utf8_lossy(chars_at(bytes, record + asndb::format::kRecordCountryOffset, 2));
    return NetInfo{
        .asn = *asn,
        .country = std::string(trim_unicode_space(country)),
        .name = utf8_lossy(chars_at(bytes, name_start, *name_length)),
    };
}

void AsnDatabaseCell::install(const AsnBlock& block)
{
    std::call_once(once_, [&] {
        block_ = block;
        installed_.store(true, std::memory_order_release);
    });
}

bool AsnDatabaseCell::installed() const
{
    return installed_.load(std::memory_order_acquire);
}

std::optional<NetInfo> AsnDatabaseCell::lookup(const IpAddress& address) const
{
    if (!installed()) {
        return std::nullopt;
    }
    return lookup_in_block(block_, address);
}

void install_asn_database(const AsnBlock& block)
{
    process_database().install(block);
}

bool asn_database_installed()
{
    return process_database().installed();
}

std::optional<NetInfo> asn_lookup(const IpAddress& address)
{
    return process_database().lookup(address);
}

std::optional<NetInfo> asn_for_address(const std::optional<IpAddress>& address)
{
    if (!address) {
        return std::nullopt;
    }
    return asn_lookup(*address);
}

} // namespace vessa
