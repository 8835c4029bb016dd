// The Linux adapter reader: every network interface of the calling thread's network namespace
// with its addresses (rtnetlink), its default route's gateway, its kind and link speed
// (/sys/class/net), and the default adapter: the one holding the source address the system picks
// for 1.1.1.1 (an unsent UDP socket connected to 1.1.1.1 port 80).
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/net/adapter.hpp"

namespace vessa::platform {

// The Windows-style adapter type name for a Linux link: ARPHRD_* hardware type, the link's kind
// ("tun", "wireguard", ...) and its sysfs device type ("wlan", "wwan"; empty when unknown).
std::string adapter_type_name(std::uint16_t hardware_type, std::string_view device_type);

std::expected<net::AdapterSnapshot, std::string> read_adapter_snapshot();

// The local address an unsent UDP socket connected to `destination` port 80 gets, or nothing when
// the system has no route there.
std::optional<IpAddress> routed_source_address(const IpAddress& destination);

} // namespace vessa::platform
