// What an open port sends to the port scan: the banner reader takes any bytes; a banner is printable ASCII of at most 120 characters (a MySQL version at most the bytes
// it came in), and a service is named whenever the bytes are recognised.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/portscan/service_table.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) {
        return 0;
    }
    const std::uint16_t port = static_cast<std::uint16_t>(data[0] << 8 | data[1]);
    const std::span<const std::uint8_t> bytes(data + 2, size - 2);
    const auto match = vessa::portscan::identify_service(port, bytes);
    if (match.banner) {
        if (match.banner->empty() || (match.service != "mysql" && match.banner->size() > vessa::portscan::kMaxBannerChars)) {
            __builtin_trap();
        }
        for (const char c : *match.banner) {
            if (c < 0x20 || c > 0x7E) {
                __builtin_trap();
            }
        }
    }
    if (match.byBanner && !match.service) {
        __builtin_trap();
    }
    return 0;
}
