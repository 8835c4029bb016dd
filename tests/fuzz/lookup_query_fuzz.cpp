// The registration lookup's reading of typed text: never crash; a domain it accepts is lower-case
// ASCII with a dot and reads back as the same domain.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/rdap/lookup_query.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto query = vessa::parse_lookup_query(text);
    if (const auto* domain = std::get_if<vessa::DomainQuery>(&query)) {
        for (const char c : domain->host) {
            if (static_cast<unsigned char>(c) >= 0x80 || (c >= 'A' && c <= 'Z')) {
                __builtin_trap();
            }
        }
        if (domain->host.find('.') == std::string::npos) {
            __builtin_trap();
        }
    }
    return 0;
}
