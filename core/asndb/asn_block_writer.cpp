#include "core/asndb/asn_block_writer.hpp"

#include <algorithm>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "core/asndb/asn_block_format.hpp"

namespace vessa::asndb {
namespace {

void put_u16(std::vector<std::uint8_t>& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void put_u64(std::vector<std::uint8_t>& out, std::uint64_t value)
{
    for (int shift = 0; shift < 64; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

std::string range_text(const SourceRange& range)
{
    return std::to_string(range.first) + "-" + std::to_string(range.last);
}

} // namespace

std::expected<BlockImage, std::string> write_asn_block(std::vector<SourceRange> ranges,
    std::vector<SourceRecord> records, std::uint64_t build_time)
{
    std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.asn < b.asn; });
    std::unordered_map<std::uint32_t, std::uint32_t> index_of;
    index_of.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i].asn == 0) {
            return std::unexpected("AS number 0 cannot have a record");
        }
        if (i > 0 && records[i].asn == records[i - 1].asn) {
            return std::unexpected("AS " + std::to_string(records[i].asn) + " has two records");
        }
        if (records[i].name.size() > std::numeric_limits<std::uint16_t>::max()) {
            return std::unexpected("the name of AS " + std::to_string(records[i].asn) + " is too long");
        }
        index_of.emplace(records[i].asn, static_cast<std::uint32_t>(i + 1));
    }
    if (records.size() + 1 > std::numeric_limits<std::uint32_t>::max()) {
        return std::unexpected("too many records");
    }

    std::sort(ranges.begin(), ranges.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // (start, record index) pairs covering the whole address space from 0.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> table;
    const auto append = [&](std::uint32_t start, std::uint32_t index) {
        if (!table.empty() && table.back().second == index) {
            return;
        }
        table.emplace_back(start, index);
    };
    std::uint64_t next_free = 0;
    for (const auto& range : ranges) {
        if (range.last < range.first) {
            return std::unexpected("range " + range_text(range) + " ends before it starts");
        }
        if (range.first < next_free) {
            return std::unexpected("range " + range_text(range) + " overlaps the range before it");
        }
        std::uint32_t index = 0;
        if (range.asn != 0) {
            const auto found = index_of.find(range.asn);
            if (found == index_of.end()) {
                return std::unexpected("range " + range_text(range) + " names AS " + std::to_string(range.asn)
                    + ", which has no record");
            }
            index = found->second;
        }
        if (range.first > next_free) {
            append(static_cast<std::uint32_t>(next_free), 0);
        }
        append(range.first, index);
        next_free = static_cast<std::uint64_t>(range.last) + 1;
    }
    if (next_free <= std::numeric_limits<std::uint32_t>::max()) {
        append(static_cast<std::uint32_t>(next_free), 0);
    }

    std::vector<std::uint8_t> pool;
    std::vector<std::uint8_t> record_bytes;
    record_bytes.reserve((records.size() + 1) * format::kRecordSize);
    put_u32(record_bytes, 0);
    record_bytes.push_back(' ');
    record_bytes.push_back(' ');
    put_u32(record_bytes, 0);
    put_u16(record_bytes, 0);
    for (const auto& record : records) {
        if (pool.size() > std::numeric_limits<std::uint32_t>::max()) {
            return std::unexpected("the name pool is too large");
        }
        put_u32(record_bytes, record.asn);
        record_bytes.push_back(static_cast<std::uint8_t>(record.country[0]));
        record_bytes.push_back(static_cast<std::uint8_t>(record.country[1]));
        put_u32(record_bytes, static_cast<std::uint32_t>(pool.size()));
        put_u16(record_bytes, static_cast<std::uint16_t>(record.name.size()));
        pool.insert(pool.end(), record.name.begin(), record.name.end());
    }

    BlockImage image;
    image.range_count = static_cast<std::uint32_t>(table.size());
    image.record_count = static_cast<std::uint32_t>(records.size() + 1);
    image.build_time = build_time;
    auto& out = image.bytes;
    out.reserve(format::kHeaderSize + 8 * table.size() + record_bytes.size() + pool.size());
    out.insert(out.end(), format::kMagic.begin(), format::kMagic.end());
    put_u64(out, build_time);
    put_u32(out, image.range_count);
    put_u32(out, image.record_count);
    for (const auto& entry : table) {
        put_u32(out, entry.first);
    }
    for (const auto& entry : table) {
        put_u32(out, entry.second);
    }
    out.insert(out.end(), record_bytes.begin(), record_bytes.end());
    out.insert(out.end(), pool.begin(), pool.end());
    return image;
}

} // namespace vessa::asndb
