// Reading proxy settings texts: a proxy list in the "scheme=host:port;…" form, a bypass list,
// one host:port endpoint, and the proxy environment variables.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/diagnosis/platform_snapshot.hpp"

namespace vessa::diagnosis {

// host and port of "host", "host:port", "[v6]", "[v6]:port" or a bare IPv6 literal; nothing when
// the text does not parse.
std::optional<std::pair<std::string, std::uint16_t>> parse_proxy_endpoint(std::string_view text,
    std::uint16_t default_port);

// Split at ",", ";" and white space; empty pieces dropped.
std::vector<std::string> parse_proxy_list(std::string_view text);

// The servers of a system proxy list ("http=h:3128;https=h:3129", "h:8080", "socks=h"): ftp
// entries and unparsable ones dropped, credentials dropped, repeats listed once.
std::vector<ProxyServer> parse_proxy_servers(std::string_view text);

// Reads one environment variable; nothing when unset or not text.
using EnvironmentReader = std::function<std::optional<std::string>(std::string_view name)>;

// The first of `names` that is set to text non-empty after trimming, trimmed.
std::optional<std::string> first_env_var(const std::vector<std::string_view>& names, const EnvironmentReader& read);

// The configuration the proxy environment variables describe (source "environment"), or nothing.
std::optional<ProxyConfig> environment_proxy_config(const EnvironmentReader& read);

// Whether one of the proxy variables is set to non-empty text.
bool environment_names_proxy(const EnvironmentReader& read);

} // namespace vessa::diagnosis
