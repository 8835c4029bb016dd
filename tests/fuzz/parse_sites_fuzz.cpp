// Reading a pasted or imported site list (lines or any JSON document): never crash, at most 200
// sites, each canonical and listed once.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/censorship/site_input.hpp"
#include "core/censorship/site_list_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto sites = vessa::censorship::parse_sites(text);
    if (sites.size() > vessa::censorship::kMaxParsedSites) {
        __builtin_trap();
    }
    for (std::size_t i = 0; i < sites.size(); ++i) {
        const bool ipv6 = sites[i].find(':') != std::string::npos;
        if (vessa::censorship::normalize_site_input(ipv6 ? "[" + sites[i] + "]" : sites[i]) != sites[i]) {
            __builtin_trap();
        }
        if (std::find(sites.begin(), sites.begin() + static_cast<std::ptrdiff_t>(i), sites[i]) !=
            sites.begin() + static_cast<std::ptrdiff_t>(i)) {
            __builtin_trap();
        }
    }
    return 0;
}
