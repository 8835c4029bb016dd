// The ports of one port scan: a built-in preset by name, or the list the user typed (single ports
// and ranges, separated by commas, semicolons or white space).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vessa::portscan {

// The most ports one scan takes, and one range of the typed list may span.
inline constexpr std::size_t kMaxScanPorts = 1'024;
// The most ports collected while the typed list is read, repeats counted.
inline constexpr std::size_t kMaxCollectedPorts = 4'096;

// The preset's ports as stored (not sorted), or nothing for any other name. Names are matched
// exactly: "common", "web", "mail", "remote", "database", "router".
std::optional<std::span<const std::uint16_t>> preset_ports(std::string_view name);

// 1..65535 from trimmed decimal digits with an optional leading '+'.
std::optional<std::uint16_t> parse_port(std::string_view text);

// The typed list, sorted and without repeats, or "no_ports", "bad_ports" or "too_many_ports".
std::expected<std::vector<std::uint16_t>, std::string> parse_port_list(std::string_view text);

// The scan's list: the preset when `preset` names one, else the typed list; sorted, no repeats.
std::expected<std::vector<std::uint16_t>, std::string> scan_port_list(std::string_view preset, std::string_view custom);

} // namespace vessa::portscan
