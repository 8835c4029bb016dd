#include "core/portscan/service_table.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace vessa::portscan {
namespace {

struct ServicePorts {
    std::string_view name;
    std::initializer_list<std::uint16_t> ports;
};

const std::array<ServicePorts, 28> kServices = {{
    {"ftp", {21, 2121}},
    {"ssh", {22}},
    {"telnet", {23}},
    {"smtp", {25, 26, 465, 587}},
    {"dns", {53}},
    {"http", {80, 81, 3000, 5000, 8000, 8008, 8009, 8080, 8081, 8888}},
    {"pop3", {110, 995}},
    {"rpc", {111}},
    {"smb", {135, 139, 445}},
    {"imap", {143, 993}},
    {"https", {443, 444, 8443}},
    {"mssql", {1433}},
    {"oracle", {1521}},
    {"pptp", {1723}},
    {"upnp", {1900}},
    {"nfs", {2049}},
    {"proxy", {3128}},
    {"mysql", {3306}},
    {"rdp", {3389}},
    {"sip", {5060}},
    {"postgres", {5432}},
    {"vnc", {5800, 5900}},
    {"redis", {6379}},
    {"tr069", {7547}},
    {"winbox", {8291}},
    {"printer", {9100}},
    {"elasticsearch", {9200}},
    {"mongodb", {27017}},
}};

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view prefix)
{
    return bytes.size() >= prefix.size()
        && std::equal(prefix.begin(), prefix.end(), bytes.begin(), [](char a, std::uint8_t b) {
               return static_cast<std::uint8_t>(a) == b;
           });
}

bool printable(std::uint8_t byte)
{
    return byte >= 0x20 && byte <= 0x7E;
}

// The first line, printable ASCII only, at most 120 characters, trimmed of spaces.
std::optional<std::string> banner_line(std::span<const std::uint8_t> bytes)
{
    std::string line;
    for (const std::uint8_t byte : bytes) {
        if (byte == '\n' || byte == '\r') {
            break;
        }
        if (printable(byte) && line.size() < kMaxBannerChars) {
            line.push_back(static_cast<char>(byte));
        }
    }
    const auto first = line.find_first_not_of(' ');
    if (first == std::string::npos) {
        return std::nullopt;
    }
    return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

// The server version of a MySQL protocol-10 greeting, or nothing for anything else.
std::optional<std::string> mysql_version(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() <= 6 || bytes[3] != 0 || bytes[4] != 10) {
        return std::nullopt;
    }
    const std::uint32_t length = bytes[0] | bytes[1] << 8 | bytes[2] << 16;
    if (length < 10 || length > 1'024) {
        return std::nullopt;
    }
    const auto zero = std::find(bytes.begin() + 5, bytes.end(), std::uint8_t{0});
    if (zero == bytes.end() || zero == bytes.begin() + 5 || !std::all_of(bytes.begin() + 5, zero, printable)) {
        return std::nullopt;
    }
    return std::string(bytes.begin() + 5, zero);
}

std::optional<std::string> name_of(std::uint16_t port)
{
    const auto name = service_for_port(port);
    return name ? std::optional<std::string>(*name) : std::nullopt;
}

} // namespace

std::optional<std::string_view> service_for_port(std::uint16_t port)
{
    for (const auto& service : kServices) {
        if (std::ranges::find(service.ports, port) != service.ports.end()) {
            return service.name;
        }
    }
    return std::nullopt;
}

ProbeKind probe_kind_for_port(std::uint16_t port)
{
    static constexpr std::uint16_t kHttp[] = {80, 81, 3000, 5000, 8000, 8008, 8080, 8081, 8888};
    static constexpr std::uint16_t kTls[] = {443, 465, 993, 995, 8443};
    if (std::ranges::find(kHttp, port) != std::end(kHttp)) {
        return ProbeKind::http;
    }
    if (std::ranges::find(kTls, port) != std::end(kTls)) {
        return ProbeKind::tls;
    }
    return port == 6379 ? ProbeKind::redis : ProbeKind::listen;
}

ServiceMatch identify_service(std::uint16_t port, std::span<const std::uint8_t> bytes)
{
    const auto fallback = name_of(port);
    if (bytes.empty()) {
        return {std::nullopt, fallback, false};
    }
    const auto banner = banner_line(bytes);
    std::string upper = banner.value_or("");
    std::ranges::transform(upper, upper.begin(), [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
    const auto found = [&](std::string_view service) { return ServiceMatch{banner, std::string(service), true}; };
    const auto upper_starts = [&](std::initializer_list<std::string_view> prefixes) {
        return std::ranges::any_of(prefixes, [&](std::string_view prefix) { return upper.starts_with(prefix); });
    };

    if (starts_with(bytes, "SSH-")) {
        return found("ssh");
    }
    if (starts_with(bytes, "HTTP/")) {
        return found("http");
    }
    if (starts_with(bytes, "RFB ")) {
        return found("vnc");
    }
    if (auto version = mysql_version(bytes)) {
        return {std::move(version), "mysql", true};
    }
    if (bytes.size() >= 2 && bytes[0] == 0x16 && bytes[1] == 0x03) {
        return found("tls");
    }
    if (bytes.size() >= 3 && bytes[0] == 0xFF) {
        return found("telnet");
    }
    if (upper_starts({"+PONG", "-NOAUTH", "-DENIED", "-ERR UNKNOWN COMMAND", "-ERR WRONG NUMBER"})) {
        return found("redis");
    }
    if (upper.starts_with("220")) {
        const bool ftp = upper.find("FTP", 3) != std::string::npos || fallback == "ftp";
        return found(ftp ? "ftp" : "smtp");
    }
    if (upper.starts_with("+OK")) {
        return found("pop3");
    }
    if (upper_starts({"* OK", "* PREAUTH"})) {
        return found("imap");
    }
    return {banner, fallback, false};
}

} // namespace vessa::portscan
