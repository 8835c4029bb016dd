// Device classification: turns what the LAN scan knows of one address into the Device the page
// shows: the name to display and where it came from, the kind of device, its maker and model.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/address.hpp"
#include "core/lanscan/host_record.hpp"

namespace vessa::lanscan {

struct ScanFacts {
    Ipv4Address own_ip;
    std::optional<Ipv4Address> gateway_ip;
};

// Maximal runs of ASCII letters and digits, in order.
std::vector<std::string> word_tokens(std::string_view text);

// A reverse-DNS name without trailing dots and without the first home-network suffix it ends with
// (when something remains before it).
std::string clean_rdns_name(std::string_view name);

// Pure: never fails; missing facts give absent fields and the kind "unknown".
Device classify_device(const ScanFacts& facts, const Ipv4Address& address, const HostRecord& record);

} // namespace vessa::lanscan
