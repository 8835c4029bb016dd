// The offline half of the registration lookup: classifies the input and, for an IP address,
// names the network that owns it from the embedded AS table, without any traffic. The page shows
// this at once and treats null as input it should not send to the online lookup.
#pragma once

#include <string_view>

#include "core/json/json.hpp"

namespace vessa {

// Body of the command tool_rdap_offline, to be run on the blocking pool (the command answers null
// when that job does not complete). Answers null for input that is not a domain name, an IP
// address or an AS number, else {"kind": ..., "offline": NetInfo or null}, keys in ascending order
// at every level. It never fails.
json::SortedJson tool_rdap_offline(std::string_view input);

} // namespace vessa
