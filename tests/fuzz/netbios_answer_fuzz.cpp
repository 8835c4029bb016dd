// NetBIOS node-status answers, which any host on the network can send: never read past the
// datagram, and every name kept is printable ASCII of at most 15 characters.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/lanscan/netbios.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) {
        return 0;
    }
    // The sender's last two octets are the answer's first two bytes, so that matching answers get
    // past the ID check.
    const vessa::Ipv4Address sender(vessa::Ipv4Address::bytes_type{192, 168, data[0], data[1]});
    const auto entries = vessa::lanscan::parse_node_status(std::span<const std::uint8_t>(data, size), sender);
    if (!entries) {
        return 0;
    }
    if (entries->size() > 32) {
        __builtin_trap();
    }
    for (const auto& entry : *entries) {
        if (entry.name.empty() || entry.name.size() > 15) {
            __builtin_trap();
        }
        for (const char c : entry.name) {
            if (c < 0x20 || c > 0x7E) {
                __builtin_trap();
            }
        }
    }
    (void)vessa::lanscan::netbios_names(*entries);
    return 0;
}
