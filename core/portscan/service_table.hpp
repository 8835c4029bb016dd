// Naming the service behind an open port: the built-in table of well-known ports, and what the
// first bytes a service sends (or answers to a probe) say about it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vessa::portscan {

// Most characters kept of a banner line and of an HTTP Server header.
inline constexpr std::size_t kMaxBannerChars = 120;

struct ServiceMatch {
    std::optional<std::string> banner;
    std::optional<std::string> service;
    bool byBanner = false;

    friend bool operator==(const ServiceMatch&, const ServiceMatch&) = default;
};

// The well-known name of a port ("ssh", "http" ...), or nothing.
std::optional<std::string_view> service_for_port(std::uint16_t port);

// Names the service from what it sent (possibly nothing), falling back to the port's name.
ServiceMatch identify_service(std::uint16_t port, std::span<const std::uint8_t> bytes);

// How an open port is asked what it is.
enum class ProbeKind { http, tls, redis, listen };
ProbeKind probe_kind_for_port(std::uint16_t port);

} // namespace vessa::portscan
