// PlatformSnapshot: what the system says about the machine's networking at the start of a
// diagnosis (VPN adapters, link speed, Wi-Fi, proxy settings), with the small classifiers the
// diagnosis applies to such readings. Readings the system does not give stay empty or absent.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"

namespace vessa::diagnosis {

enum class LinkKind : std::uint8_t { wifi, wired, mobile, vpn, unknown, none };

// "wifi", "wired", … as the report writes it.
std::string_view link_kind_text(LinkKind kind);
// "Wifi", "Wired", … as the evidence lines print it.
std::string_view link_kind_name(LinkKind kind);

struct WifiInfo {
    std::optional<std::int32_t> signal_dbm;
    std::optional<std::uint32_t> signal_pct;
    std::optional<std::uint32_t> link_speed_mbps;
    std::optional<std::uint32_t> frequency_mhz;
    friend bool operator==(const WifiInfo&, const WifiInfo&) = default;
};

struct CellularInfo {
    std::optional<std::string> carrier;
    std::optional<bool> roaming;
    std::optional<std::string> radio;
    std::optional<std::uint8_t> signal_level;
    std::optional<std::uint32_t> downstream_kbps;
    std::optional<std::int32_t> rsrp_dbm;
    std::optional<std::int32_t> rsrq_db;
    std::optional<std::int32_t> sinr_db;
    bool clat = false;
    friend bool operator==(const CellularInfo&, const CellularInfo&) = default;
};

enum class ProxyKind : std::uint8_t { http, socks };

struct ProxyServer {
    std::string scheme; // "https", "http", "socks" or "all"
    std::string host;
    std::uint16_t port = 0;
    ProxyKind kind = ProxyKind::http;
    friend bool operator==(const ProxyServer&, const ProxyServer&) = default;
};

struct ProxyConfig {
    std::string source; // "system" or "environment"
    std::vector<ProxyServer> servers;
    std::vector<std::string> bypass;
    std::optional<std::string> pac_url;
    bool auto_detect = false;
    bool has_credentials = false;
    bool under_vpn = false;
    friend bool operator==(const ProxyConfig&, const ProxyConfig&) = default;
};

struct UnderlyingNetwork {
    std::string kind_text;
    std::optional<std::string> address;
    std::optional<std::string> gateway;
    std::optional<std::string> index;
    friend bool operator==(const UnderlyingNetwork&, const UnderlyingNetwork&) = default;
};

// The adapter carrying a VPN with the network beneath it. Linux gives no such record (no system
// service names the network a tunnel rides on), so the snapshot never fills it.
struct VpnInterface {
    std::vector<std::string> addresses;
    std::vector<std::string> dns;
    std::optional<std::string> name;
    std::optional<std::string> description;
    std::optional<std::string> detail;
    std::optional<UnderlyingNetwork> underlying;
    std::optional<std::uint32_t> mtu;
    std::optional<bool> all_ipv4;
    std::optional<bool> bypassable;
    friend bool operator==(const VpnInterface&, const VpnInterface&) = default;
};

struct PlatformSnapshot {
    std::vector<std::string> dns_servers;
    std::vector<std::string> vpn_adapters; // sorted by byte order, no duplicates
    std::optional<std::string> vpn_scope;
    std::optional<std::string> vpn_app;
    std::optional<std::string> private_dns;
    std::optional<std::string> proxy_source;
    std::optional<ProxyConfig> proxy_config;
    std::optional<VpnInterface> vpn_interface;
    std::optional<CellularInfo> mobile_reading;
    std::optional<std::uint32_t> link_speed_mbps;
    std::optional<WifiInfo> wifi;
    std::map<std::uint16_t, std::string> port_processes;
    std::optional<bool> vpn_active;
    std::optional<bool> system_captive_portal;
    std::optional<bool> airplane_mode;
    friend bool operator==(const PlatformSnapshot&, const PlatformSnapshot&) = default;
};

// {"signalDbm", "signalPct", "linkSpeedMbps", "frequencyMhz"}, absent values as null.
void to_json(json::Json& out, const WifiInfo& wifi);
void to_json(json::Json& out, const CellularInfo& cellular);
// {"scheme", "kind", "host", "port"}
void to_json(json::Json& out, const ProxyServer& server);
void to_json(json::Json& out, const ProxyConfig& config);
std::string_view proxy_kind_text(ProxyKind kind); // "http", "socks"
std::string_view proxy_kind_name(ProxyKind kind); // "Http", "Socks"

// The kind of a connection from an adapter's type text.
LinkKind classify_link_kind(std::string_view type_text);

// Whether an adapter name or description reads like a VPN adapter (and not like one of the
// virtual adapters of containers, hypervisors and overlay networks).
bool looks_like_vpn_adapter(std::string_view text);
// Whether a tunnel adapter's name and description name one of those virtual adapters.
bool names_virtual_adapter(std::string_view text);

// signalPct, else 2 × dBm + 200 clamped to 0…100, else nothing.
std::optional<std::uint32_t> wifi_signal_percent(const WifiInfo& wifi);

// The server the proxy check tests: the first "https", else "all", else "http", else "socks",
// else the first one.
std::optional<ProxyServer> preferred_proxy(const std::vector<ProxyServer>& servers);

} // namespace vessa::diagnosis
