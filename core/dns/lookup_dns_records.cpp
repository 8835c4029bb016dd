#include "core/dns/lookup_dns_records.hpp"

#include <memory>

#include "core/common/address_text.hpp"
#include "core/common/utf8.hpp"
#include "core/dns/answer_records.hpp"
#include "core/dns/wire_packet.hpp"
#include "core/runtime/blocking.hpp"

namespace vessa {

namespace {

// The resolver's own choices for the one thing ldns leaves open: how long to wait for a server.
constexpr timeval kQueryTimeout{5, 0};
constexpr std::uint8_t kQueryAttempts = 2;

struct ResolverDeleter {
    void operator()(ldns_resolver* resolver) const { ldns_resolver_deep_free(resolver); }
};
struct RdfDeleter {
    void operator()(ldns_rdf* rdf) const { ldns_rdf_deep_free(rdf); }
};
using Resolver = std::unique_ptr<ldns_resolver, ResolverDeleter>;
using Rdf = std::unique_ptr<ldns_rdf, RdfDeleter>;

Rdf address_rdf(const IpAddress& address)
{
    if (address.is_v4()) {
        return Rdf(ldns_rdf_new_frm_str(LDNS_RDF_TYPE_A, address.to_v4().to_string().c_str()));
    }
    // ldns has no room for a scope; the system routes a scoped server by its own table.
    auto v6 = address.to_v6();
    v6.scope_id(0);
    return Rdf(ldns_rdf_new_frm_str(LDNS_RDF_TYPE_AAAA, v6.to_string().c_str()));
}

// A resolver for one server: ldns binds all of a resolver's queries to one source address, and
// each server may need its own. ldns does not free the source with the resolver, so it is kept here.
struct ServerResolver {
    Rdf source;
    Resolver resolver;
};

ServerResolver resolver_for(const NameServer& server)
{
    ServerResolver out{nullptr, Resolver(ldns_resolver_new())};
    ldns_resolver* resolver = out.resolver.get();
    if (resolver == nullptr) {
        return out;
    }
    auto address = address_rdf(server.address);
    if (!address || ldns_resolver_push_nameserver(resolver, address.get()) != LDNS_STATUS_OK) {
        out.resolver.reset();
        return out;
    }
    ldns_resolver_set_port(resolver, server.port);
    if (!server.source.is_unspecified()) {
        out.source = address_rdf(server.source);
        ldns_resolver_set_source(resolver, out.source.get());
    }
    ldns_resolver_set_recursive(resolver, true);
    ldns_resolver_set_fallback(resolver, true); // a truncated UDP answer is asked again over TCP
    ldns_resolver_set_timeout(resolver, kQueryTimeout);
    ldns_resolver_set_retry(resolver, kQueryAttempts);
    return out;
}

std::string absolute(std::string name)
{
    if (name.empty() || name.back() != '.') {
        name += '.';
    }
    return name;
}

} // namespace

std::string reverse_lookup_name(const IpAddress& address)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name;
    if (address.is_v4()) {
        const auto bytes = address.to_v4().to_bytes();
        for (auto byte = bytes.rbegin(); byte != bytes.rend(); ++byte) {
            name += std::to_string(*byte);
            name += '.';
        }
        return name + "in-addr.arpa";
    }
    const auto bytes = address.to_v6().to_bytes();
    for (auto byte = bytes.rbegin(); byte != bytes.rend(); ++byte) {
        name += kHex[*byte & 0x0f];
        name += '.';
        name += kHex[*byte >> 4];
        name += '.';
    }
    return name + "ip6.arpa";
}

LookupPlan plan_lookup(std::string_view stripped_host)
{
    if (auto address = parse_ip(stripped_host)) {
        return {reverse_lookup_name(*address), {{"PTR", LDNS_RR_TYPE_PTR}}};
    }
    return {std::string(stripped_host),
        {{"A", LDNS_RR_TYPE_A}, {"AAAA", LDNS_RR_TYPE_AAAA}, {"CNAME", LDNS_RR_TYPE_CNAME}, {"MX", LDNS_RR_TYPE_MX},
            {"TXT", LDNS_RR_TYPE_TXT}, {"NS", LDNS_RR_TYPE_NS}}};
}

std::vector<NameServer> SystemResolverCell::servers()
{
    {
        const std::lock_guard lock(mutex_);
        if (servers_) {
            return *servers_;
        }
    }
    // Read outside the lock; when two first uses race, the first stored wins.
    const auto addresses = reader_();
    if (!addresses) {
        auto fallback = fallback_name_servers();
        attach_local_addresses(fallback);
        return fallback;
    }
    auto built = name_servers_for(*addresses);
    attach_local_addresses(built);
    const std::lock_guard lock(mutex_);
    if (!servers_) {
        servers_ = std::move(built);
    }
    return *servers_;
}

bool SystemResolverCell::built() const
{
    const std::lock_guard lock(mutex_);
    return servers_.has_value();
}

SystemResolverCell& system_resolver()
{
    static SystemResolverCell cell;
    return cell;
}

std::optional<std::vector<DnsRecord>> query_records(const std::vector<NameServer>& servers, const std::string& name,
    const QueryType& type)
{
    const Rdf query_name(ldns_dname_new_frm_str(absolute(name).c_str()));
    if (!query_name) {
        return std::nullopt; // not a valid DNS name
    }
    for (const auto& server : servers) {
        const auto one = resolver_for(server);
        if (!one.resolver) {
            continue;
        }
        ldns_pkt* raw = nullptr;
        const auto status =
            ldns_resolver_send(&raw, one.resolver.get(), query_name.get(), type.type, LDNS_RR_CLASS_IN, LDNS_RD);
        const LdnsPacket answer(raw);
        if (status != LDNS_STATUS_OK || !answer) {
            continue; // no answer from this server: ask the next
        }
        const auto rcode = ldns_pkt_get_rcode(answer.get());
        if (rcode == LDNS_RCODE_NOERROR) {
            auto rows = answer_rows(answer.get());
            if (rows.empty()) {
                return std::nullopt;
            }
            return rows;
        }
        if (rcode == LDNS_RCODE_NXDOMAIN) {
            return std::nullopt; // a definite answer: the name does not exist
        }
    }
    return std::nullopt;
}

boost::asio::awaitable<Result<DnsLookupResult>> lookup_dns_records(std::string host, std::vector<IpAddress> servers,
    SystemResolverCell& system)
{
    const std::string valid = utf8_lossy(host);
    std::string trimmed(trim_unicode_space(valid));
    std::string_view stripped = trimmed;
    while (!stripped.empty() && (stripped.front() == '[' || stripped.front() == ']')) {
        stripped.remove_prefix(1);
    }
    while (!stripped.empty() && (stripped.back() == '[' || stripped.back() == ']')) {
        stripped.remove_suffix(1);
    }
    const auto plan = plan_lookup(stripped);

    auto queries = [&system, servers = std::move(servers), plan] {
        std::vector<NameServer> chosen;
        if (servers.empty()) {
            chosen = system.servers();
        } else {
            chosen = name_servers_for(servers);
            attach_local_addresses(chosen);
        }
        std::vector<DnsRecord> found;
        for (const auto& type : plan.types) {
            if (auto rows = query_records(chosen, plan.name, type)) {
                found.insert(found.end(), rows->begin(), rows->end());
            }
        }
        return found;
    };
    auto records = co_await run_blocking(std::move(queries));
    if (records.empty()) {
        co_return std::unexpected(VessaError::no_dns_records(trimmed));
    }
    co_return DnsLookupResult{std::move(trimmed), std::move(records)};
}

boost::asio::awaitable<Result<DnsLookupResult>> lookup_dns_records(std::string host, std::vector<IpAddress> servers)
{
    return lookup_dns_records(std::move(host), std::move(servers), system_resolver());
}

} // namespace vessa
