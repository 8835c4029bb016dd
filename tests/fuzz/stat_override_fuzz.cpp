// dpkg-statoverride's database: never crash; a text names the helper only when it holds the
// helper's path after a user, a group and a mode (six bytes at least), and the path ends a line.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/update/stat_override.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr std::string_view helper = "/usr/libexec/vessa/vessa-icmp-helper";
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!vessa::platform::stat_override_names(text, helper)) {
        return 0;
    }
    const auto at = text.find(helper);
    if (at == std::string_view::npos || at < 6) {
        __builtin_trap();
    }
    bool ends_a_line = false;
    for (auto found = at; found != std::string_view::npos; found = text.find(helper, found + 1)) {
        const auto end = found + helper.size();
        ends_a_line = ends_a_line || end == text.size() || text[end] == '\n';
    }
    if (!ends_a_line) {
        __builtin_trap();
    }
    return 0;
}
