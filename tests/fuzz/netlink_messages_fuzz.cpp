// The rtnetlink dump readers: never read outside the buffer, whatever lengths the messages and
// attributes claim; each record needs at least one message header.
#include <cstddef>
#include <cstdint>
#include <span>

#include <linux/netlink.h>

#include "platform/net/netlink_messages.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    const auto most = size / sizeof(nlmsghdr);
    if (vessa::platform::parse_links(bytes).size() > most || vessa::platform::parse_addresses(bytes).size() > most ||
        vessa::platform::parse_routes(bytes).size() > most || vessa::platform::parse_neighbours(bytes).size() > most) {
        __builtin_trap();
    }
    return 0;
}
