// The tools view's DNS lookup command: the records of a name (or the PTR of an address) through
// the system resolver, each successful lookup kept in the tool-run history as "dnsLookup".
#pragma once

#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/common/error.hpp"
#include "core/dns/dns_record.hpp"
#include "core/json/json.hpp"

namespace vessa {
namespace state {
struct EngineState;
}

// The history row's summary: {"records": [{recordType, value, ttlSecs}, ...]}.
json::SortedJson dns_lookup_summary(const DnsLookupResult& result);

// tools_dns_lookup: a failed lookup writes no history row; a row that cannot be written is ignored.
boost::asio::awaitable<Result<DnsLookupResult>> tools_dns_lookup(std::shared_ptr<state::EngineState> state,
    std::string host);

} // namespace vessa
