// The layout of the "VASN1" block that holds the offline IPv4 → AS table. The writer and the
// reader share these numbers; nothing else should know them.
//
//   0   magic "VASN1" + 3 zero bytes
//   8   build time, u64 Unix seconds
//   16  N, u32 range count
//   20  R, u32 record count
//   24  N × u32 range starts, strictly ascending, first 0
//   +   N × u32 record index per range (0 = no AS)
//   +   R × 12-byte AS records: u32 AS number, 2 country bytes, u32 name offset, u16 name length
//   +   name pool, UTF-8 bytes back to back
// All integers are little-endian; record fields are unaligned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vessa::asndb::format {

inline constexpr std::string_view kMagic{"VASN1\0\0\0", 8};
inline constexpr std::size_t kHeaderSize = 24;
inline constexpr std::size_t kRecordSize = 12;
inline constexpr std::size_t kRecordCountryOffset = 4;
inline constexpr std::size_t kRecordNameOffset = 6;
inline constexpr std::size_t kRecordNameLengthOffset = 10;

} // namespace vessa::asndb::format
