// tool_wol_send: one Wake-on-LAN magic packet (six 0xFF bytes, the MAC address sixteen times and
// an optional SecureOn password) as a UDP broadcast. Failures travel inside the result.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/common/address.hpp"
#include "core/json/decode.hpp"
#include "core/json/json.hpp"

namespace vessa::wol {

using MacAddress = std::array<std::uint8_t, 6>;

inline constexpr std::uint16_t kDefaultPort = 9;

struct WolRequest {
    std::string mac;
    std::optional<std::string> broadcast;
    std::optional<std::uint16_t> port;
    std::optional<std::string> secureOn;

    // `mac` required; the others optional (null reads as absent); unknown keys ignored.
    static json::Decoded<WolRequest> from_json(const json::Json& value);
};

struct WolResult {
    std::optional<std::string> error;  // bad_mac, bad_secure_on, bad_broadcast, send_failed
    std::optional<std::string> detail; // the system's text, with send_failed only
    std::optional<std::string> sentTo; // "192.168.1.255:9", on success only
    std::uint64_t bytes = 0;

    // Every key, absent values as null.
    json::Json to_json() const;
};

// Twelve hexadecimal digits once spaces, '-', '.' and ':' are dropped; nothing otherwise.
std::optional<MacAddress> parse_mac(std::string_view text);

// 102 bytes, or 108 with the password.
std::vector<std::uint8_t> magic_packet(const MacAddress& mac, const std::optional<MacAddress>& secure_on);

// The checks in order (mac, secureOn, broadcast), then the send from the local address chosen
// for the destination.
boost::asio::awaitable<json::Json> tool_wol_send(WolRequest request);

} // namespace vessa::wol
