// Redirect locations from whatever a server sends, resolved against a page's URL: never crash;
// a resolved URL is http or https with a host, and its text parses back to itself.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/net/web_url.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const auto base = *vessa::net::parse_web_url("https://example.com/dir/page?q=1");
    const std::string_view location(reinterpret_cast<const char*>(data), size);
    (void)vessa::net::parse_web_url(location);
    const auto url = vessa::net::resolve_web_url(base, location);
    if (!url) {
        return 0;
    }
    if ((url->scheme != "http" && url->scheme != "https") || url->host.empty() || url->path.empty() || url->path[0] != '/') {
        __builtin_trap();
    }
    const auto again = vessa::net::parse_web_url(url->text());
    if (!again || again->text() != url->text()) {
        __builtin_trap();
    }
    return 0;
}
