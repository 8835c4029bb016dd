// SSDP messages: the M-SEARCH request we multicast and the reading of the answers (search
// responses and NOTIFY announcements) that devices send back. Answers come from any device on
// the network, so the reader accepts only what it needs and caps every value.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vessa::ssdp {

inline constexpr std::string_view kMulticastAddress = "239.255.255.250";
inline constexpr std::uint16_t kPort = 1900;

// The search targets in the order a full search sends them.
inline constexpr std::array<std::string_view, 4> kSearchTargets = {
    "ssdp:all",
    "upnp:rootdevice",
    "urn:schemas-upnp-org:device:InternetGatewayDevice:1",
    "urn:schemas-upnp-org:device:InternetGatewayDevice:2",
};

// Longest value kept from one header, in printable characters.
inline constexpr std::size_t kMaxHeaderValueChars = 300;

// One answer to a search.
struct SsdpReply {
    std::optional<std::string> location; // URL of the device description
    std::optional<std::string> st;       // search target (ST) or notification type (NT)
    std::optional<std::string> usn;
    std::optional<std::string> server;

    friend bool operator==(const SsdpReply&, const SsdpReply&) = default;
};

// The M-SEARCH request for `target`, with MX 2.
std::string ssdp_search(std::string_view target);

// Reads one datagram. Nothing for bytes that are not UTF-8, for a first line that is not a 200
// response or a NOTIFY, and for an answer with neither a location nor a search target.
std::optional<SsdpReply> parse_ssdp_reply(std::span<const std::uint8_t> datagram);
std::optional<SsdpReply> parse_ssdp_reply(std::string_view datagram);

} // namespace vessa::ssdp
