#include "core/dns/lookup_dns_records.hpp"

#include <cstdlib>
#include <memory>

#include "core/common/address_text.hpp"
#include "platform/base/random.hpp"
#include "core/common/utf8.hpp"
#include "core/dns/answer_records.hpp"
#include "core/dns/server_exchange.hpp"
#include "core/dns/wire_packet.hpp"
#include "core/runtime/blocking.hpp"

namespace vessa {

namespace {

struct RdfDeleter {
    void operator()(ldns_rdf* rdf) const { ldns_rdf_deep_free(rdf); }
};
using Rdf = std::unique_ptr<ldns_rdf, RdfDeleter>;

// The query's wire form: a random id, RD set, one question of class IN, nothing else. None when
// ldns cannot write it.
std::optional<std::vector<std::uint8_t>> query_wire(const ldns_rdf& query_name, ldns_rr_type type)
{
    const LdnsPacket query(ldns_pkt_query_new(ldns_rdf_clone(&query_name), type, LDNS_RR_CLASS_IN, LDNS_RD));
    if (!query) {
        return std::nullopt;
    }
    ldns_pkt_set_id(query.get(), random_u16());
    std::uint8_t* raw = nullptr;
    std::size_t size = 0;
    if (ldns_pkt2wire(&raw, query.get(), &size) != LDNS_STATUS_OK || raw == nullptr) {
        std::free(raw);
        return std::nullopt;
    }
    std::vector<std::uint8_t> wire(raw, raw + size);
    std::free(raw);
    return wire;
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
    const auto query = query_wire(*query_name, type.type);
    if (!query) {
        return std::nullopt;
    }
    for (const auto& server : servers) {
        // The answer is read like every other DNS answer from the network, with its checks.
        const auto bytes = exchange_with_name_server(server, *query);
        if (!bytes) {
            continue; // no answer from this server: ask the next
        }
        auto read = read_dns_packet(*bytes);
        if (!read) {
            continue;
        }
        const LdnsPacket answer = std::move(*read);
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
