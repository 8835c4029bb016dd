// The subnet calculator and splitter of the tools view: synchronous commands that describe the
// network an address belongs to and divide a network into equal parts, for IPv4 and IPv6, with
// no traffic and no state. Failures are the codes of the input reader and "bad_split".
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"

namespace vessa {

struct SubnetInfo {
    std::uint8_t version = 4;
    std::string address;
    std::uint8_t prefix = 0;
    std::string network;
    std::optional<std::string> broadcast;
    std::string first_host;
    std::string last_host;
    std::string host_count;
    std::string address_count;
    std::string mask;
    std::optional<std::string> wildcard;
    std::optional<std::string> mask_binary;
    std::optional<std::string> address_class;
    std::string kind;
    bool is_network_address = false;

    // Keys in declared order; the IPv6-less fields are written as null.
    json::Json to_json() const;
};

struct SplitResult {
    std::vector<std::string> rows;
    std::string total;
    bool truncated = false;

    json::Json to_json() const;
};

// The most subnets a split lists.
inline constexpr std::size_t kMaxSplitRows = 256;

// tool_subnet_calc: fails with "bad_address", "bad_mask" or "bad_prefix".
std::expected<SubnetInfo, std::string> tool_subnet_calc(std::string_view input);

// tool_subnet_split: fails with the input codes, or "bad_split" when `new_prefix` is beyond the
// family's length or not longer than the input's prefix.
std::expected<SplitResult, std::string> tool_subnet_split(std::string_view input, std::uint8_t new_prefix);

} // namespace vessa
