// The Linux reader of the diagnosis' platform snapshot, over the platform's readers: VPN adapters
// from rtnetlink (the link's kind: wireguard, tun, ppp, …) and their names, the default adapter's
// link speed from /sys/class/net, Wi-Fi details from NetworkManager over D-Bus when it runs, and
// proxy settings from GNOME's settings (GSettings) when its schema is installed, else from the
// environment.
// Linux gives no VPN scope, VPN app, private DNS setting, tunnel record with the network beneath
// it, mobile radio reading, listener-to-program map, captive-portal or airplane-mode flag here:
// those stay empty or absent.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/diagnosis/platform_snapshot.hpp"
#include "platform/net/adapter.hpp"
#include "platform/net/desktop_network_settings.hpp"

namespace vessa::diagnosis {

// Blocking; never fails.
PlatformSnapshot platform_snapshot();

// The display names of the adapters that look like VPN adapters, sorted, without repeats.
std::vector<std::string> vpn_adapter_names(const std::vector<net::Adapter>& adapters);

// The "system" configuration those settings describe, or nothing when they name no proxy.
std::optional<ProxyConfig> desktop_proxy_config(const platform::DesktopProxySettings& settings);

} // namespace vessa::diagnosis
