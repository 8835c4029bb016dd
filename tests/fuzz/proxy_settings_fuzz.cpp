// The proxy settings readers over arbitrary text, as a proxy list, a bypass list, an endpoint and a
// proxy environment variable: no server comes out without a host, and only a socks server is of
// the socks kind.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/diagnosis/proxy_settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const auto& server : vessa::diagnosis::parse_proxy_servers(text)) {
        if (server.host.empty() || (server.kind == vessa::diagnosis::ProxyKind::socks) != (server.scheme == "socks")) {
            __builtin_trap();
        }
    }
    (void)vessa::diagnosis::parse_proxy_list(text);
    (void)vessa::diagnosis::parse_proxy_endpoint(text, 80);
    const auto config = vessa::diagnosis::environment_proxy_config(
        [&](std::string_view name) -> std::optional<std::string> {
            return name == "HTTPS_PROXY" ? std::optional(text) : std::nullopt;
        });
    if (config && (config->servers.size() != 1 || config->servers.front().host.empty())) {
        __builtin_trap();
    }
    return 0;
}
