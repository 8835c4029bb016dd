// Command bodies of the tools view that need more than calling their module: running a lookup on
// the blocking pool, turning a failed job into the command's answer.
#pragma once

#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/json/json.hpp"
#include "core/tlsinspect/tls_inspect.hpp"

namespace vessa::desktop {

// tool_rdap_offline: the offline registration lookup as a blocking job. A job that fails answers
// null, so the command never fails after its argument was read.
boost::asio::awaitable<json::Json> rdap_offline_command(std::string input);

// tool_http_timing: the timed fetch's report. The fetch reports its own failures.
boost::asio::awaitable<json::Json> http_timing_command(std::string url);

// tool_tls_inspect: the TLS inspection's report. The inspection reports its own failures.
boost::asio::awaitable<json::Json> tls_inspect_command(tlsinspect::InspectRequest request);

} // namespace vessa::desktop
