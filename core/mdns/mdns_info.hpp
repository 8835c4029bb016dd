// What a host told the LAN scan over mDNS (the service types it offers, a display name, a model
// and its host name), built from every record the host sent.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/mdns/dns_message.hpp"

namespace vessa::mdns {

struct MdnsInfo {
    std::vector<std::string> services; // lower-case types such as "_ipp._tcp", in order of first sight
    std::optional<std::string> name;
    std::optional<std::string> model;
    std::optional<std::string> hostname;

    friend bool operator==(const MdnsInfo&, const MdnsInfo&) = default;
};

// The parts of a DNS-SD name: an instance (as received) and a lower-case service type, or the type
// alone. Nothing for a name that is neither.
struct ServiceName {
    std::optional<std::string> instance;
    std::string service;
};
std::optional<ServiceName> parse_service_name(std::string_view name);

// Adds `service` unless it is the enumeration type or already listed.
void add_service_type(std::vector<std::string>& services, const std::string& service);

// The trimmed value of the first pair with that key and a non-blank value.
std::optional<std::string> txt_value(const std::vector<std::pair<std::string, std::string>>& pairs, std::string_view key);

// An instance name as people read it: a leading MAC-like "0123456789ab@" and a short bracketed tag
// at the end dropped, trimmed; nothing when empty or a bare identifier.
std::optional<std::string> clean_instance_name(std::string_view instance);

// The host's MdnsInfo from all the records it sent, in order.
MdnsInfo build_mdns_info(const std::vector<MdnsRecord>& records);

} // namespace vessa::mdns
