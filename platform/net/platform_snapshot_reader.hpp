// The Linux reader of the diagnosis' platform snapshot: VPN adapters from rtnetlink (the link's
// kind: wireguard, tun, ppp, …) and their names, the default adapter's link speed from
// /sys/class/net, Wi-Fi details from NetworkManager over D-Bus when it runs, and proxy settings
// from GNOME's settings (GSettings) when its schema is installed, else from the environment.
// Linux gives no VPN scope, VPN app, private DNS setting, tunnel record with the network beneath
// it, mobile radio reading, listener-to-program map, captive-portal or airplane-mode flag here:
// those stay empty or absent.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/diagnosis/platform_snapshot.hpp"
#include "core/net/adapter.hpp"

namespace vessa::platform {

// Blocking; never fails.
diagnosis::PlatformSnapshot platform_snapshot();

// The display names of the adapters that look like VPN adapters, sorted, without repeats.
std::vector<std::string> vpn_adapter_names(const std::vector<net::Adapter>& adapters);

// GNOME's proxy settings as read from its schema.
struct DesktopProxySettings {
    std::string mode; // "none", "manual" or "auto"
    std::string autoconfig_url;
    std::vector<std::string> ignore_hosts;
    // Host and port per scheme ("http", "https", "socks"); a port of 0 or an empty host is unset.
    std::vector<std::pair<std::string, std::pair<std::string, int>>> servers;
};

// The "system" configuration those settings describe, or nothing when they name no proxy.
std::optional<diagnosis::ProxyConfig> desktop_proxy_config(const DesktopProxySettings& settings);

} // namespace vessa::platform
