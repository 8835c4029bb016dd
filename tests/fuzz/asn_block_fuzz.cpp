// The AS table reader over arbitrary bytes and counts: the built-in block is trusted, but its
// reads are bounds-checked, and this holds them to it. Input: 4 address bytes, then the block,
// whose own header supplies the range and record counts.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/asndb/asn_database.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4) {
        return 0;
    }
    const std::uint32_t address = (static_cast<std::uint32_t>(data[0]) << 24) | (data[1] << 16) | (data[2] << 8) | data[3];
    const std::span<const std::uint8_t> bytes(data + 4, size - 4);
    const auto u32 = [&](std::size_t at) -> std::uint32_t {
        return bytes.size() >= at + 4
            ? bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24)
            : 0;
    };
    const vessa::AsnBlock block{bytes, u32(16), u32(20), 0};
    auto found = vessa::lookup_in_block(block, vessa::IpAddress(vessa::Ipv4Address(address)));
    if (found && found->country.size() > 6) {
        __builtin_trap();
    }
    return 0;
}
