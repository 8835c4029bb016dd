#include "core/diagnosis/platform_snapshot.hpp"

#include <algorithm>
#include <array>

#include "core/common/ascii_text.hpp"

namespace vessa::diagnosis {

namespace snapshot_words {

// Adapters of containers, hypervisors and overlay networks: never the user's VPN.
constexpr std::array<std::string_view, 10> virtual_adapter{
    "tailscale", "zerotier", "docker", "hyper-v", "vmware", "virtualbox", "vethernet", "wsl", "loopback", "bluetooth"};

// Adapter names of VPN clients, Linux's own tunnel names (wg0, tun0, ppp0) included.
constexpr std::array<std::string_view, 23> vpn{"wireguard", "wintun", "openvpn", "tap-windows", "tap0", "tun0", "utun",
    "nordlynx", "protonvpn", "expressvpn", "anyconnect", "forticlient", "fortinet", "globalprotect", "pangp",
    "cyberghost", "mullvad", "surfshark", "windscribe", "pritunl", "softether", "ppp0", "wg0"};

bool contains_any(std::string_view text, std::span<const std::string_view> words)
{
    return std::ranges::any_of(words, [&](std::string_view word) { return text.contains(word); });
}

} // namespace snapshot_words

std::string_view link_kind_text(LinkKind kind)
{
    constexpr std::array<std::string_view, 6> texts{"wifi", "wired", "mobile", "vpn", "unknown", "none"};
    return texts[static_cast<std::size_t>(kind)];
}

std::string_view link_kind_name(LinkKind kind)
{
    constexpr std::array<std::string_view, 6> names{"Wifi", "Wired", "Mobile", "Vpn", "Unknown", "None"};
    return names[static_cast<std::size_t>(kind)];
}

std::string_view proxy_kind_text(ProxyKind kind)
{
    return kind == ProxyKind::socks ? "socks" : "http";
}

std::string_view proxy_kind_name(ProxyKind kind)
{
    return kind == ProxyKind::socks ? "Socks" : "Http";
}

void to_json(json::Json& out, const WifiInfo& wifi)
{
    out = json::Json::object();
    json::put_nullable(out, "signalDbm", wifi.signal_dbm);
    json::put_nullable(out, "signalPct", wifi.signal_pct);
    json::put_nullable(out, "linkSpeedMbps", wifi.link_speed_mbps);
    json::put_nullable(out, "frequencyMhz", wifi.frequency_mhz);
}

void to_json(json::Json& out, const CellularInfo& cellular)
{
    out = json::Json::object();
    json::put_nullable(out, "carrier", cellular.carrier);
    json::put_nullable(out, "roaming", cellular.roaming);
    json::put_nullable(out, "radio", cellular.radio);
    json::put_nullable(out, "signalLevel", cellular.signal_level);
    json::put_nullable(out, "downstreamKbps", cellular.downstream_kbps);
    json::put_nullable(out, "rsrpDbm", cellular.rsrp_dbm);
    json::put_nullable(out, "rsrqDb", cellular.rsrq_db);
    json::put_nullable(out, "sinrDb", cellular.sinr_db);
    out["clat"] = cellular.clat;
}

void to_json(json::Json& out, const ProxyServer& server)
{
    out = json::Json::object();
    out["scheme"] = server.scheme;
    out["kind"] = proxy_kind_text(server.kind);
    out["host"] = server.host;
    out["port"] = server.port;
}

void to_json(json::Json& out, const ProxyConfig& config)
{
    out = json::Json::object();
    out["source"] = config.source;
    out["servers"] = config.servers;
    out["bypass"] = config.bypass;
    json::put_nullable(out, "pacUrl", config.pac_url);
    out["autoDetect"] = config.auto_detect;
    out["hasCredentials"] = config.has_credentials;
    out["underVpn"] = config.under_vpn;
}

LinkKind classify_link_kind(std::string_view type_text)
{
    const auto text = ascii_lowercase(type_text);
    if (text.contains("vpn")) {
        return LinkKind::vpn;
    }
    if (text.contains("wi-fi") || text.contains("wifi") || text.contains("wireless")) {
        return LinkKind::wifi;
    }
    if (text.contains("wired") || text.contains("ethernet")) {
        return LinkKind::wired;
    }
    if (text.contains("mobile") || text.contains("cellular")) {
        return LinkKind::mobile;
    }
    if (text == "none") {
        return LinkKind::none;
    }
    return LinkKind::unknown;
}

bool names_virtual_adapter(std::string_view text)
{
    return snapshot_words::contains_any(ascii_lowercase(text), snapshot_words::virtual_adapter);
}

bool looks_like_vpn_adapter(std::string_view text)
{
    const auto lowered = ascii_lowercase(text);
    if (snapshot_words::contains_any(lowered, snapshot_words::virtual_adapter)) {
        return false;
    }
    if (snapshot_words::contains_any(lowered, snapshot_words::vpn)) {
        return true;
    }
    return lowered.contains(" vpn") || lowered.starts_with("vpn");
}

std::optional<std::uint32_t> wifi_signal_percent(const WifiInfo& wifi)
{
    if (wifi.signal_pct) {
        return wifi.signal_pct;
    }
    if (wifi.signal_dbm) {
        const std::int64_t percent = 2 * static_cast<std::int64_t>(*wifi.signal_dbm) + 200;
        return static_cast<std::uint32_t>(std::clamp<std::int64_t>(percent, 0, 100));
    }
    return std::nullopt;
}

std::optional<ProxyServer> preferred_proxy(const std::vector<ProxyServer>& servers)
{
    for (const std::string_view scheme : {"https", "all", "http", "socks"}) {
        const auto found = std::ranges::find(servers, scheme, &ProxyServer::scheme);
        if (found != servers.end()) {
            return *found;
        }
    }
    if (servers.empty()) {
        return std::nullopt;
    }
    return servers.front();
}

} // namespace vessa::diagnosis
