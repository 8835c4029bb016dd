// ICMP packets come from any host on the path: the parsers must never read outside the packet,
// and whatever they accept must be consistent with the bytes they were given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/icmp/icmp_packet.hpp"

using vessa::platform::IcmpFamily;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);

    if (const auto packet = vessa::platform::parse_ipv4_icmp_packet(bytes)) {
        if (size < 28 || !packet->source || !packet->ttl || packet->data_size + 28 > size) {
            std::abort();
        }
        if (!packet->is_echo_reply() && (!packet->quoted_destination || packet->data_size != 0)) {
            std::abort();
        }
    }
    for (IcmpFamily family : {IcmpFamily::v4, IcmpFamily::v6}) {
        if (const auto reply = vessa::platform::parse_icmp_echo_reply(family, bytes)) {
            if (reply->data_size + 8 != size || !reply->is_echo_reply()) {
                std::abort();
            }
        }
        (void)vessa::platform::parse_own_echo_request(family, bytes);
    }
    return 0;
}
