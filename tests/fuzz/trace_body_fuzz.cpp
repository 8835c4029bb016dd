// The trace endpoint's body comes from the network: parsing never crashes, and an accepted body
// always yields an address that parses.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/common/address.hpp"
#include "core/publicip/parse_trace.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    if (const auto info = vessa::parse_trace(body)) {
        if (!vessa::parse_ip(info->ip) || !info->isp.empty()) {
            __builtin_trap();
        }
    }
    return 0;
}
