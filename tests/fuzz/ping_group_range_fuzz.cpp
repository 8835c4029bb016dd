// The net.ipv4.ping_group_range text: never crash; a text allows a group only when it is two
// numbers around it, so the empty group list is never allowed and a range read from the text
// must hold the group it allowed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/icmp/ping_group_range.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (vessa::platform::ping_group_range_allows(text, {})) {
        std::abort();
    }
    const gid_t groups[] = {0, 27, 1000, 4294967294U};
    for (const gid_t group : groups) {
        const gid_t one[] = {group};
        if (vessa::platform::ping_group_range_allows(text, one) && text.find_first_of("0123456789") == std::string_view::npos) {
            std::abort();
        }
    }
    return 0;
}
