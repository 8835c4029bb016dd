// The resolv.conf reading: never crash; every server it reports appears in the text after a
// "nameserver" keyword, so the count can never exceed the number of lines.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/net/resolv_conf.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto servers = vessa::platform::parse_resolv_conf(text);
    const auto lines = static_cast<std::size_t>(std::ranges::count(text, '\n')) + 1;
    if (servers.size() > lines) {
        __builtin_trap();
    }
    if (!servers.empty() && text.find("nameserver") == std::string_view::npos) {
        __builtin_trap();
    }
    return 0;
}
