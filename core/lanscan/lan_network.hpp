// tool_lan_network: the scan form's proposal for the current network, made from the default
// adapter's first IPv4 address, its prefix length and the adapter's gateway.
#pragma once

#include <optional>

#include <boost/asio/awaitable.hpp>

#include "core/json/json.hpp"
#include "core/lanscan/scan_request.hpp"
#include "platform/net/adapter.hpp"

namespace vessa::lanscan {

// Nothing when the listing has no default adapter or that adapter has no IPv4 address.
std::optional<ScanRequest> lan_network_from(const net::AdapterSnapshot& snapshot);

// Lists the adapters now; nothing when that fails. Blocking.
std::optional<ScanRequest> lan_network_task();

// The command: the task on the blocking pool; its ScanRequest, or null for nothing and for a job
// that failed. Never fails.
boost::asio::awaitable<json::Json> tool_lan_network();

} // namespace vessa::lanscan
