#include "core/diagnosis/platform_snapshot_reader.hpp"

#include <algorithm>

#include "core/common/ascii_text.hpp"
#include "core/diagnosis/proxy_settings.hpp"
#include "platform/net/adapter_reader.hpp"
#include "platform/net/desktop_network_settings.hpp"

namespace vessa::diagnosis {

std::vector<std::string> vpn_adapter_names(const std::vector<net::Adapter>& adapters)
{
    std::vector<std::string> names;
    for (const auto& adapter : adapters) {
        if (!adapter.up || adapter.type_name == "Loopback" || adapter.ipv4.empty()) {
            continue;
        }
        const std::string display = adapter.friendly_name.empty() ? adapter.system_name : adapter.friendly_name;
        const std::string& description = adapter.description;
        // Tunnels (tun, WireGuard, GRE, PPP) are VPNs unless they belong to an overlay network or a
        // container; other adapters only by their names.
        const bool tunnel = adapter.type_name == "Tunnel" || adapter.type_name == "Ppp";
        bool vpn = tunnel && !names_virtual_adapter(display + " " + description);
        if (!vpn) {
            vpn = looks_like_vpn_adapter(display) || looks_like_vpn_adapter(description)
                || looks_like_vpn_adapter(adapter.system_name);
        }
        if (vpn) {
            names.push_back(display);
        }
    }
    std::ranges::sort(names);
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

std::optional<ProxyConfig> desktop_proxy_config(const platform::DesktopProxySettings& settings)
{
    if (settings.mode != "manual" && settings.mode != "auto") {
        return std::nullopt;
    }
    ProxyConfig config;
    config.source = "system";
    if (settings.mode == "auto") {
        if (!settings.autoconfig_url.empty()) {
            config.pac_url = settings.autoconfig_url;
        } else {
            config.auto_detect = true; // no script address: the desktop looks for one (WPAD)
        }
    } else {
        std::string list;
        for (const auto& [scheme, endpoint] : settings.servers) {
            const auto& [host, port] = endpoint;
            if (host.empty() || port <= 0 || port > 65535) {
                continue;
            }
            const bool bare_v6 = host.contains(':') && !host.starts_with("[");
            list += scheme + "=" + (bare_v6 ? "[" + host + "]" : host) + ":" + std::to_string(port) + ";";
        }
        config.servers = parse_proxy_servers(list);
    }
    std::string bypass;
    for (const auto& host : settings.ignore_hosts) {
        bypass += host + ",";
    }
    config.bypass = parse_proxy_list(bypass);
    if (config.servers.empty() && !config.pac_url) {
        return std::nullopt;
    }
    return config;
}

PlatformSnapshot platform_snapshot()
{
    PlatformSnapshot snapshot;
    if (auto adapters = platform::read_adapter_snapshot()) {
        snapshot.vpn_adapters = vpn_adapter_names(adapters->adapters);
        if (const auto* adapter = adapters->default_one()) {
            if (adapter->link_speed_mbps && *adapter->link_speed_mbps >= 1) {
                snapshot.link_speed_mbps = adapter->link_speed_mbps;
            }
            if (adapter->type_name == "Wireless80211") {
                if (const auto link = platform::networkmanager_wifi(adapter->system_name)) {
                    snapshot.wifi = WifiInfo{.signal_pct = link->signal_pct, .link_speed_mbps = link->link_speed_mbps,
                        .frequency_mhz = link->frequency_mhz};
                }
                if (snapshot.wifi && !snapshot.wifi->link_speed_mbps) {
                    snapshot.wifi->link_speed_mbps = snapshot.link_speed_mbps;
                }
            }
        }
    }
    snapshot.vpn_active = !snapshot.vpn_adapters.empty();

    bool desktop_proxy_on = false;
    if (const auto desktop = platform::read_desktop_proxy()) {
        snapshot.proxy_config = desktop_proxy_config(*desktop);
        // The desktop's proxy switch is on even when what it names cannot be tested.
        desktop_proxy_on = desktop->mode == "manual" || desktop->mode == "auto";
    }
    if (!snapshot.proxy_config) {
        snapshot.proxy_config = environment_proxy_config(platform::environment_variable);
    }
    if (snapshot.proxy_config) {
        snapshot.proxy_source = snapshot.proxy_config->source;
    } else if (environment_names_proxy(platform::environment_variable)) {
        snapshot.proxy_source = "environment";
    } else if (desktop_proxy_on) {
        snapshot.proxy_source = "system";
    }
    return snapshot;
}

} // namespace vessa::diagnosis
