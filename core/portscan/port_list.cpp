#include "core/portscan/port_list.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include "core/common/ascii_text.hpp"
#include "core/common/utf8.hpp"

namespace vessa::portscan {
namespace {

constexpr std::array<std::uint16_t, 100> kCommon = {7, 20, 21, 22, 23, 25, 26, 37, 53, 79, 80, 81, 88, 106, 110, 111,
    113, 119, 135, 139, 143, 144, 179, 199, 389, 427, 443, 444, 445, 465, 513, 514, 515, 543, 544, 548, 554, 587, 631,
    646, 873, 990, 993, 995, 1025, 1026, 1027, 1028, 1029, 1110, 1433, 1720, 1723, 1755, 1900, 2000, 2001, 2049, 2121,
    2717, 3000, 3128, 3306, 3389, 3986, 4899, 5000, 5009, 5051, 5060, 5101, 5190, 5357, 5432, 5631, 5666, 5800, 5900,
    6000, 6001, 6646, 7070, 8000, 8008, 8009, 8080, 8081, 8443, 8888, 9100, 9999, 10000, 32768, 49152, 49153, 49154,
    49155, 49156, 49157, 49158};
constexpr std::array<std::uint16_t, 8> kWeb = {80, 443, 8080, 8443, 8000, 8888, 3000, 5000};
constexpr std::array<std::uint16_t, 7> kMail = {25, 465, 587, 110, 995, 143, 993};
constexpr std::array<std::uint16_t, 4> kRemote = {22, 23, 3389, 5900};
constexpr std::array<std::uint16_t, 7> kDatabase = {3306, 5432, 1433, 1521, 27017, 6379, 9200};
constexpr std::array<std::uint16_t, 16> kRouter = {21, 22, 23, 53, 80, 443, 1900, 2000, 5000, 7547, 8080, 8291, 8443,
    8888, 49152, 52869};

// The items of the typed text: split at ',', ';' and every Unicode white-space character.
std::vector<std::string> split_items(std::string_view text)
{
    std::vector<std::string> items;
    std::string current;
    std::size_t offset = 0;
    while (offset < text.size()) {
        const auto [code_point, length] = code_point_at(text, offset);
        const std::string_view piece = text.substr(offset, length);
        if (code_point == U',' || code_point == U';' || find_unicode_space(piece)) {
            if (!current.empty()) {
                items.push_back(std::move(current));
                current.clear();
            }
        } else {
            current.append(piece);
        }
        offset += length;
    }
    if (!current.empty()) {
        items.push_back(std::move(current));
    }
    return items;
}

void sort_unique(std::vector<std::uint16_t>& ports)
{
    std::ranges::sort(ports);
    ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
}

} // namespace

std::optional<std::span<const std::uint16_t>> preset_ports(std::string_view name)
{
    if (name == "common") {
        return kCommon;
    }
    if (name == "web") {
        return kWeb;
    }
    if (name == "mail") {
        return kMail;
    }
    if (name == "remote") {
        return kRemote;
    }
    if (name == "database") {
        return kDatabase;
    }
    if (name == "router") {
        return kRouter;
    }
    return std::nullopt;
}

std::optional<std::uint16_t> parse_port(std::string_view text)
{
    text = trim_ascii_space(text);
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > 65'535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

std::expected<std::vector<std::uint16_t>, std::string> parse_port_list(std::string_view text)
{
    std::vector<std::uint16_t> ports;
    for (const std::string& item : split_items(text)) {
        if (const auto dash = item.find('-'); dash != std::string::npos) {
            const auto first = parse_port(std::string_view(item).substr(0, dash));
            const auto last = parse_port(std::string_view(item).substr(dash + 1));
            if (!first || !last || *last < *first) {
                return std::unexpected("bad_ports");
            }
            if (static_cast<std::size_t>(*last - *first) > kMaxScanPorts - 1) {
                return std::unexpected("too_many_ports");
            }
            for (std::uint32_t port = *first; port <= *last; ++port) {
                ports.push_back(static_cast<std::uint16_t>(port));
            }
        } else {
            const auto port = parse_port(item);
            if (!port) {
                return std::unexpected("bad_ports");
            }
            ports.push_back(*port);
        }
        if (ports.size() > kMaxCollectedPorts) {
            return std::unexpected("too_many_ports");
        }
    }
    sort_unique(ports);
    if (ports.empty()) {
        return std::unexpected("no_ports");
    }
    if (ports.size() > kMaxScanPorts) {
        return std::unexpected("too_many_ports");
    }
    return ports;
}

std::expected<std::vector<std::uint16_t>, std::string> scan_port_list(std::string_view preset, std::string_view custom)
{
    if (const auto table = preset_ports(preset)) {
        std::vector<std::uint16_t> ports(table->begin(), table->end());
        sort_unique(ports);
        return ports;
    }
    return parse_port_list(custom);
}

} // namespace vessa::portscan
