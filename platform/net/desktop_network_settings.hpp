// What the desktop session says about the network, read through GIO: the Wi-Fi link of an
// interface from NetworkManager over D-Bus when it runs, GNOME's proxy settings (GSettings) when
// its schema is installed, and the process's environment variables.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vessa::platform {

// The Wi-Fi link NetworkManager reports for one interface.
struct WirelessLink {
    std::optional<std::uint32_t> signal_pct;
    std::optional<std::uint32_t> link_speed_mbps;
    std::optional<std::uint32_t> frequency_mhz;
};

// Blocking, one second at most per question; none when NetworkManager does not run, does not know
// the interface, or gives neither its signal nor its frequency.
std::optional<WirelessLink> networkmanager_wifi(const std::string& interface);

// GNOME's proxy settings as read from its schema.
struct DesktopProxySettings {
    std::string mode; // "none", "manual" or "auto"
    std::string autoconfig_url;
    std::vector<std::string> ignore_hosts;
    // Host and port per scheme ("http", "https", "socks"); a port of 0 or an empty host is unset.
    std::vector<std::pair<std::string, std::pair<std::string, int>>> servers;
};

// None when GNOME's proxy schema is not installed.
std::optional<DesktopProxySettings> read_desktop_proxy();

// One environment variable of the process; none when unset.
std::optional<std::string> environment_variable(std::string_view name);

} // namespace vessa::platform
