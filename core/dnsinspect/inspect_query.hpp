// The DNS inspector: one question, composed by the user, to one resolver over one transport, and
// the whole answer. An inspection never fails: every failure is an error code inside the result.
#pragma once

#include <chrono>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/dnsinspect/inspect_records.hpp"

namespace vessa::dnsinspect {

// Where the transports connect; a test may move them off the standard ports.
struct InspectPorts {
    std::uint16_t dns = 53;
    std::uint16_t dot = 853;
};

// The time limit of a query: 4 s when none is given, else the given one within 300 ms … 30 s.
std::chrono::milliseconds inspect_time_limit(const std::optional<std::uint64_t>& timeout_ms);

boost::asio::awaitable<InspectResult> inspect_query(InspectQuery query, InspectPorts ports = {});

// The result of a run that failed before or during the exchange.
InspectResult inspection_error_result(const InspectQuery& query, std::string query_name, std::string error,
    std::optional<std::string> detail);

// The command tool_dns_inspect.
boost::asio::awaitable<InspectResult> tool_dns_inspect(InspectQuery query);

} // namespace vessa::dnsinspect
