// Writes the offline AS table block from address ranges and AS records. The build uses it to
// make the embedded data set from the source data; tests use it to make small fixture blocks.
// It depends on the standard library only, so the build-time generator can compile it alone.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace vessa::asndb {

// An inclusive IPv4 range announced by one AS. AS number 0 marks a range that belongs to no AS.
struct SourceRange {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::uint32_t asn = 0;
};

// One AS: its number, two country bytes ("  " when unknown) and its name (UTF-8).
struct SourceRecord {
    std::uint32_t asn = 0;
    std::array<char, 2> country{' ', ' '};
    std::string name;
};

// A written block and the values that are compiled in beside it.
struct BlockImage {
    std::vector<std::uint8_t> bytes;
    std::uint32_t range_count = 0;
    std::uint32_t record_count = 0;
    std::uint64_t build_time = 0;
};

// Builds the block. Ranges may come in any order but must not overlap; every AS number of a range
// must have a record, and no AS number may have two. Addresses no range covers (also above the
// last range) become ranges of their own that answer nothing, and neighbouring ranges of the same
// AS are merged. Records are stored in ascending AS number order, after the placeholder record 0.
std::expected<BlockImage, std::string> write_asn_block(std::vector<SourceRange> ranges,
    std::vector<SourceRecord> records, std::uint64_t build_time);

} // namespace vessa::asndb
