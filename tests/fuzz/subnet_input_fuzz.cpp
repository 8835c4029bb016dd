// The subnet tools' reading of typed text: never crash, and every accepted input gives a
// consistent calculation and split.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/subnet/parse_subnet.hpp"
#include "core/subnet/subnet_tools.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::uint8_t new_prefix = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto parsed = vessa::parse_subnet(text);
    const auto info = vessa::tool_subnet_calc(text);
    if (parsed.has_value() != info.has_value()) {
        __builtin_trap();
    }
    if (info && info->prefix != parsed->prefix) {
        __builtin_trap();
    }
    const auto split = vessa::tool_subnet_split(text, new_prefix);
    if (split && (split->rows.empty() || split->rows.size() > vessa::kMaxSplitRows)) {
        __builtin_trap();
    }
    return 0;
}
