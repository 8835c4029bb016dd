// The DNS lookup tool's core: asks a resolver for a fixed set of record types for a name (or PTR
// for an address) and returns every answer record as text. The path-loss trace also uses it for
// the names of hop addresses.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include "core/dns/ldns.hpp"

#include "core/common/address.hpp"
#include "core/common/error.hpp"
#include "core/dns/dns_record.hpp"
#include "core/dns/name_servers.hpp"

namespace vessa {

struct QueryType {
    std::string_view label;
    ldns_rr_type type;
};

// What one lookup asks: the query name and the types in order.
struct LookupPlan {
    std::string name;
    std::vector<QueryType> types;
};

// For an address (host already trimmed and without brackets) its reverse-lookup name and PTR;
// for anything else the text itself and A, AAAA, CNAME, MX, TXT, NS.
LookupPlan plan_lookup(std::string_view stripped_host);

// d.c.b.a.in-addr.arpa for IPv4; the 32 nibbles reversed under ip6.arpa for IPv6.
std::string reverse_lookup_name(const IpAddress& address);

// The name servers built from the system's configuration the first time it can be read, then kept
// for the life of the process (later changes of the configuration are not seen). Until a read
// succeeds, each use reads again and, failing, gets the public fallback servers for that use only.
class SystemResolverCell {
public:
    using Reader = std::optional<std::vector<IpAddress>> (*)();
    explicit SystemResolverCell(Reader reader = &read_system_name_servers) : reader_(reader) {}

    // Blocking: the first use reads files.
    std::vector<NameServer> servers();
    bool built() const;

private:
    Reader reader_;
    mutable std::mutex mutex_;
    std::optional<std::vector<NameServer>> servers_;
};

// The process-wide system resolver.
SystemResolverCell& system_resolver();

// Asks `servers` (in order, the next one when a server does not answer or answers with a server
// failure) for one type. None when no server gives an answer with records. Blocking.
std::optional<std::vector<DnsRecord>> query_records(const std::vector<NameServer>& servers,
    const std::string& name, const QueryType& type);

// Trims `host`; asks the given name servers (port 53), or the system resolver when the list is
// empty, for each type of plan_lookup in turn; a type that fails adds nothing. Fails with
// no_dns_records {trimmed host} when nothing at all was found. The queries run on the blocking pool.
boost::asio::awaitable<Result<DnsLookupResult>> lookup_dns_records(std::string host, std::vector<IpAddress> servers);

// The same with a given system resolver cell (tests).
boost::asio::awaitable<Result<DnsLookupResult>> lookup_dns_records(std::string host, std::vector<IpAddress> servers,
    SystemResolverCell& system);

} // namespace vessa
