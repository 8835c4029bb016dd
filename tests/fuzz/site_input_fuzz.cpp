// Site input normalisation over any text: never crash, and every result is a canonical host that
// normalises to itself
// (an IPv6 address once in brackets again).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/censorship/site_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto site = vessa::censorship::normalize_site_input(text);
    if (site) {
        if (site->empty() || site->size() > 253 || site->find_first_of(" /#?@") != std::string::npos) {
            __builtin_trap();
        }
        // An IPv6 result is written without brackets, which input needs.
        const bool ipv6 = site->find(':') != std::string::npos;
        const auto again = vessa::censorship::normalize_site_input(ipv6 ? "[" + *site + "]" : *site);
        if (again != site) {
            __builtin_trap();
        }
    }
    return 0;
}
