// Strict JSON parsing of outside text: must never crash, and whatever it accepts must survive a
// write and a second strict parse unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/json/strict_parse.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = vessa::json::parse_strict(text);
    if (!parsed) {
        return 0;
    }
    const auto again = vessa::json::parse_strict(vessa::json::compact(*parsed));
    if (!again || *again != *parsed) {
        std::abort();
    }
    return 0;
}
