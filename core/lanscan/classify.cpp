#include "core/lanscan/classify.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/common/ascii_text.hpp"

namespace vessa::lanscan {
namespace {

using Words = std::vector<std::string>;

bool word_starts(const Words& words, std::initializer_list<std::string_view> prefixes)
{
    return std::ranges::any_of(words, [&](const std::string& word) {
        return std::ranges::any_of(prefixes, [&](std::string_view prefix) { return word.starts_with(prefix); });
    });
}

bool word_is(const Words& words, std::initializer_list<std::string_view> texts)
{
    return std::ranges::any_of(words, [&](const std::string& word) {
        return std::ranges::find(texts, std::string_view(word)) != texts.end();
    });
}

bool contains_any(std::string_view text, std::initializer_list<std::string_view> parts)
{
    return std::ranges::any_of(parts, [&](std::string_view part) { return text.find(part) != std::string_view::npos; });
}

// Home-network suffixes, tried in this order: a router maker's own domain, the usual local ones,
// the same maker's repeater domain and a second maker's domain.
constexpr std::array<std::string_view, 9> kLocalSuffixes = {".fritz.box", ".lan", ".home", ".local", ".localdomain",
    ".home.arpa", ".internal", ".fritz.repeater", ".speedport.ip"};

struct VendorPrefixes {
    std::string_view vendor;
    std::initializer_list<std::string_view> prefixes;
};

const std::array<VendorPrefixes, 7> kVendors = {{
    {"Apple", {"iphone", "ipad", "macbook", "imac", "macmini", "mac1", "mac2", "appletv", "audioaccessory", "homepod", "watch"}},
    {"Google", {"chromecast", "google", "nest"}},
    {"HP", {"hp ", "hp-", "laserjet", "officejet", "deskjet"}},
    {"Canon", {"canon", "pixma"}},
    {"Epson", {"epson", "ecotank"}},
    {"Brother", {"brother", "mfc-", "dcp-"}},
    {"Sonos", {"sonos"}},
}};

std::optional<std::string> vendor_from_model(const std::string& model)
{
    const std::string lower = ascii_lowercase(model);
    for (const auto& row : kVendors) {
        if (std::ranges::any_of(row.prefixes, [&](std::string_view prefix) { return lower.starts_with(prefix); })) {
            return std::string(row.vendor);
        }
    }
    return std::nullopt;
}

bool has_service(const std::vector<std::string>& services, std::initializer_list<std::string_view> wanted)
{
    return std::ranges::any_of(services, [&](const std::string& service) {
        return std::ranges::find(wanted, std::string_view(service)) != wanted.end();
    });
}

std::string device_kind(const ScanFacts& facts, const Ipv4Address& address, const HostRecord& record,
    const Device& device)
{
    const auto& description = record.description;
    if ((facts.gateway_ip && *facts.gateway_ip == address)
        || (description && description->deviceType
            && description->deviceType->find("InternetGatewayDevice") != std::string::npos)) {
        return "router";
    }
    const std::string a = ascii_lowercase(device.model.value_or("") + " " + device.name.value_or("") + " "
        + device.vendor.value_or(""));
    const Words w = word_tokens(a);
    std::string j;
    for (const auto& word : w) {
        j += (j.empty() ? "" : " ") + word;
    }
    std::string s;
    for (const auto& type : record.ssdp_types) {
        s += (s.empty() ? "" : " ") + type;
    }
    s = ascii_lowercase(s + " " + record.ssdp_server.value_or(""));
    const std::string m = ascii_lowercase(device.model.value_or(""));
    const std::vector<std::string> none;
    const auto& services = record.mdns ? record.mdns->services : none;
    const auto port_open = [&](std::initializer_list<std::uint16_t> ports) {
        return std::ranges::any_of(ports, [&](std::uint16_t port) { return record.open_ports.contains(port); });
    };

    for (std::size_t i = 0; i + 1 < w.size(); ++i) {
        const std::string& next = w[i + 1];
        if (w[i] == "sm" && next.size() >= 4 && std::string_view("gsanfm").find(next[0]) != std::string_view::npos) {
            return "phone";
        }
    }
    if (word_starts(w, {"iphone", "ipad", "android", "pixel", "oneplus"})) return "phone";
    if (contains_any(j, {"galaxy s", "galaxy a", "galaxy z", "galaxy note"})) return "phone";
    if (word_starts(w, {"homepod", "audioaccessory", "sonos", "echo", "soundbar"})) return "speaker";
    if (contains_any(a, {"nest audio", "nest mini", "google home"})) return "speaker";
    if (word_is(w, {"speaker", "bose"})) return "speaker";
    if (word_starts(w, {"appletv", "chromecast", "roku", "bravia", "webos", "tizen", "firetv", "shield"})) return "tv";
    if (word_is(w, {"tv", "television"})) return "tv";
    if (contains_any(a, {"apple tv", "fire tv"})) return "tv";
    if (word_starts(w, {"macbook", "imac", "macmini", "macpro", "macstudio", "thinkpad", "desktop", "laptop"})) return "computer";
    if (m.size() > 3 && m.starts_with("mac") && m[3] >= '0' && m[3] <= '9') return "computer";
    if (word_is(w, {"windows", "pc"})) return "computer";
    if (word_starts(w, {"laserjet", "officejet", "deskjet", "pixma", "ecotank", "mfc", "dcp"})) return "printer";
    if (word_is(w, {"printer", "epson", "brother"})) return "printer";
    if (word_starts(w, {"hikvision", "reolink", "dahua", "amcrest", "wyze", "ipcam", "foscam"})) return "camera";
    if (word_is(w, {"camera", "cam"})) return "camera";
    if (word_starts(w, {"synology", "qnap", "diskstation", "readynas", "truenas", "unraid"})) return "nas";
    if (word_is(w, {"nas"})) return "nas";
    if (has_service(services, {"_ipp._tcp", "_printer._tcp", "_pdl-datastream._tcp"})) return "printer";
    if (has_service(services, {"_googlecast._tcp"})) return "tv";
    if (has_service(services, {"_airplay._tcp"})) return "tv";
    if (has_service(services, {"_raop._tcp"}) && !has_service(services, {"_companion-link._tcp"})) return "speaker";
    if (has_service(services, {"_spotify-connect._tcp"})) return "speaker";
    if (has_service(services, {"_homekit._tcp", "_hap._tcp"})) return "iot";
    const bool apple_device = has_service(services, {"_companion-link._tcp", "_device-info._tcp"});
    if (apple_device && has_service(services, {"_workstation._tcp", "_smb._tcp"})) return "computer";
    if (apple_device) return "phone";
    if (contains_any(s, {"mediarenderer", "dial"})) return "tv";
    if (contains_any(s, {"printer"})) return "printer";
    if (contains_any(s, {"zoneplayer"})) return "speaker";
    if (contains_any(s, {"windows"})) return "computer";
    if (has_service(services, {"_smb._tcp"}) && port_open({5000, 5001})) return "nas";
    if (has_service(services, {"_smb._tcp"})) return "computer";
    if (port_open({62078})) return "phone";
    if (port_open({9100})) return "printer";
    if (port_open({554})) return "camera";
    if (port_open({8008, 8009, 7000})) return "tv";
    if (port_open({5000, 5001})) return "nas";
    if (port_open({445, 139})) return "computer";
    if (record.netbios_name) return "computer";
    return "unknown";
}

} // namespace

std::vector<std::string> word_tokens(std::string_view text)
{
    std::vector<std::string> words;
    std::string current;
    for (const char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            current.push_back(c);
        } else if (!current.empty()) {
            words.push_back(std::move(current));
            current.clear();
        }
    }
    if (!current.empty()) {
        words.push_back(std::move(current));
    }
    return words;
}

std::string clean_rdns_name(std::string_view name)
{
    std::string_view text = trim_ascii_space(name);
    while (text.ends_with('.')) {
        text.remove_suffix(1);
    }
    const std::string lower = ascii_lowercase(text);
    for (const std::string_view suffix : kLocalSuffixes) {
        if (lower.size() > suffix.size() && lower.ends_with(suffix)) {
            return std::string(text.substr(0, text.size() - suffix.size()));
        }
    }
    return std::string(text);
}

Device classify_device(const ScanFacts& facts, const Ipv4Address& address, const HostRecord& record)
{
    Device device;
    device.ip = address.to_string();
    if (record.mdns && record.mdns->name) {
        device.name = record.mdns->name;
        device.nameSource = "mdns";
    } else if (record.netbios_name) {
        device.name = record.netbios_name;
        device.nameSource = "netbios";
    } else if (record.description && record.description->friendlyName) {
        device.name = record.description->friendlyName;
        device.nameSource = "ssdp";
    } else if (record.rdns_name) {
        if (auto cleaned = clean_rdns_name(*record.rdns_name); !cleaned.empty()) {
            device.name = std::move(cleaned);
            device.nameSource = "rdns";
        }
    }
    if (record.mdns && record.mdns->model) {
        device.model = record.mdns->model;
    } else if (record.description && record.description->modelName) {
        device.model = record.description->modelName;
    }
    if (record.description && record.description->manufacturer) {
        device.vendor = record.description->manufacturer;
    } else if (device.model) {
        device.vendor = vendor_from_model(*device.model);
    }
    device.kind = device_kind(facts, address, record, device);
    device.workgroup = record.workgroup;
    device.ports.assign(record.open_ports.begin(), record.open_ports.end());
    if (record.mdns) {
        for (const auto& service : record.mdns->services) {
            if (device.services.size() == 12) {
                break;
            }
            std::string_view shown = service;
            while (shown.starts_with('_')) {
                shown.remove_prefix(1);
            }
            if (shown.ends_with("._tcp") || shown.ends_with("._udp")) {
                shown.remove_suffix(5);
            }
            device.services.emplace_back(shown);
        }
    }
    std::optional<double> best = record.icmp_ms;
    if (record.tcp_ms && (!best || *record.tcp_ms < *best)) {
        best = record.tcp_ms;
    }
    if (best) {
        device.ms = std::round(*best * 10.0) / 10.0;
    }
    device.isSelf = address == facts.own_ip;
    device.isGateway = facts.gateway_ip && *facts.gateway_ip == address;
    return device;
}

} // namespace vessa::lanscan
