#include "core/resolverlookup/lookup_via_resolver.hpp"

#include <cstring>
#include <limits>
#include <memory>

#include <ares.h>
#include <poll.h>

#include "core/common/address.hpp"
#include "core/dns/ldns.hpp"
#include "core/dns/name_servers.hpp"
#include "core/dns/wire_packet.hpp"
#include "core/runtime/blocking.hpp"

namespace vessa::resolverlookup {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTimeoutMs = 3'000;
constexpr int kTries = 1;
constexpr int kClassIn = 1;
constexpr int kTypeA = 1;

// c-ares needs its library state once per process before any channel.
bool ares_ready()
{
    static const bool ready = ares_library_init(ARES_LIB_INIT_ALL) == ARES_SUCCESS;
    return ready;
}

struct ChannelDeleter {
    void operator()(ares_channeldata* channel) const { ares_destroy(channel); }
};
using Channel = std::unique_ptr<ares_channeldata, ChannelDeleter>;

struct PendingQuery {
    AresOutcome outcome;
    bool done = false;
};

void on_answer(void* user, int status, int, unsigned char* answer, int length)
{
    auto* pending = static_cast<PendingQuery*>(user);
    pending->done = true;
    AresOutcome* outcome = &pending->outcome;
    outcome->status = status;
    if (answer != nullptr && length > 0) {
        outcome->answer.assign(answer, answer + length);
    }
}

// A channel for one server: no search domains, DNS only (no hosts file), one try of 3 s, its
// queries leaving from the interface that routes to the server.
Channel channel_for(const IpAddress& address, std::uint16_t port, DnsTransport transport, int& status)
{
    ares_options options{};
    options.flags = ARES_FLAG_NOSEARCH | (transport == DnsTransport::tcp ? ARES_FLAG_USEVC : 0);
    options.timeout = kTimeoutMs;
    options.tries = kTries;
    options.ndots = 1;
    options.ndomains = 0;
    options.domains = nullptr;
    char lookups[] = "b";
    options.lookups = lookups;
    const int mask = ARES_OPT_FLAGS | ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES | ARES_OPT_NDOTS | ARES_OPT_DOMAINS
        | ARES_OPT_LOOKUPS;
    ares_channel raw = nullptr;
    status = ares_init_options(&raw, &options, mask);
    Channel channel(raw);
    if (status != ARES_SUCCESS) {
        return nullptr;
    }
    ares_addr_port_node server{};
    server.next = nullptr;
    server.udp_port = port;
    server.tcp_port = port;
    if (address.is_v4()) {
        server.family = AF_INET;
        const auto bytes = address.to_v4().to_bytes();
        std::memcpy(&server.addr.addr4, bytes.data(), bytes.size());
    } else {
        server.family = AF_INET6;
        const auto bytes = address.to_v6().to_bytes();
        std::memcpy(&server.addr.addr6, bytes.data(), bytes.size());
    }
    status = ares_set_servers_ports(channel.get(), &server);
    if (status != ARES_SUCCESS) {
        return nullptr;
    }
    std::vector<NameServer> servers = name_servers_for({address});
    attach_local_addresses(servers);
    const IpAddress& source = servers.front().source;
    if (!source.is_unspecified()) {
        if (source.is_v4()) {
            ares_set_local_ip4(channel.get(), source.to_v4().to_uint());
        } else {
            const auto bytes = source.to_v6().to_bytes();
            ares_set_local_ip6(channel.get(), bytes.data());
        }
    }
    return channel;
}

// Drives the channel until the query has ended; c-ares's own time-out ends it.
void run_channel(ares_channel channel, const PendingQuery& pending)
{
    while (!pending.done) {
        ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
        const int bits = ares_getsock(channel, sockets, ARES_GETSOCK_MAXNUM);
        std::vector<pollfd> polled;
        for (int index = 0; index < ARES_GETSOCK_MAXNUM; ++index) {
            short events = 0;
            if (ARES_GETSOCK_READABLE(bits, index)) {
                events |= POLLIN;
            }
            if (ARES_GETSOCK_WRITABLE(bits, index)) {
                events |= POLLOUT;
            }
            if (events != 0) {
                polled.push_back(pollfd{sockets[index], events, 0});
            }
        }
        timeval longest{kTimeoutMs / 1000 + 1, 0};
        timeval wait{};
        const timeval* next = ares_timeout(channel, &longest, &wait);
        const int timeout_ms = static_cast<int>(next->tv_sec * 1000 + next->tv_usec / 1000) + 1;
        const int ready = poll(polled.data(), polled.size(), timeout_ms);
        if (ready <= 0) {
            ares_process_fd(channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD); // time-outs
            continue;
        }
        for (const auto& entry : polled) {
            const bool readable = (entry.revents & (POLLIN | POLLERR | POLLHUP)) != 0;
            const bool writable = (entry.revents & POLLOUT) != 0;
            if (readable || writable) {
                ares_process_fd(channel, readable ? entry.fd : ARES_SOCKET_BAD, writable ? entry.fd : ARES_SOCKET_BAD);
            }
        }
    }
}

std::uint32_t whole_ms(Clock::duration elapsed)
{
    const auto count = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    if (count < 0) {
        return 0;
    }
    return count > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                             : static_cast<std::uint32_t>(count);
}

// The A records of the answer section, in order; other types (CNAME steps) are skipped.
std::vector<IpAddress> a_records(const std::vector<std::uint8_t>& answer)
{
    std::vector<IpAddress> out;
    const auto packet = read_dns_packet(answer);
    if (!packet) {
        return out;
    }
    const ldns_rr_list* records = ldns_pkt_answer(packet->get());
    for (std::size_t index = 0; records != nullptr && index < ldns_rr_list_rr_count(records); ++index) {
        const ldns_rr* record = ldns_rr_list_rr(records, index);
        const ldns_rdf* field = ldns_rr_rdf(record, 0);
        if (ldns_rr_get_type(record) != LDNS_RR_TYPE_A || field == nullptr || ldns_rdf_size(field) != 4) {
            continue;
        }
        Ipv4Address::bytes_type bytes{};
        std::memcpy(bytes.data(), ldns_rdf_data(field), 4);
        out.emplace_back(Ipv4Address(bytes));
    }
    return out;
}

} // namespace

std::string fully_qualified(std::string_view name)
{
    while (!name.empty() && name.back() == '.') {
        name.remove_suffix(1);
    }
    return std::string(name) + ".";
}

ServerAnswer classify_outcome(const resolvers::DnsServer& server, const AresOutcome& outcome, Clock::duration elapsed)
{
    ServerAnswer result{.server = server, .ms = whole_ms(elapsed)};
    if (outcome.status == ARES_SUCCESS) {
        bool fake = false;
        for (const auto& address : a_records(outcome.answer)) {
            fake = fake || is_bogon(address);
            result.addresses.push_back(address.to_string());
        }
        result.answer = fake ? AnswerKind::fake : result.addresses.empty() ? AnswerKind::not_found : AnswerKind::ok;
        return result;
    }
    result.error = std::string(ares_strerror(outcome.status));
    if (outcome.status == ARES_ENOTFOUND || outcome.status == ARES_ENODATA) {
        result.answer = AnswerKind::not_found; // the name does not exist, or has no A record
    } else if (elapsed >= kTimeoutThreshold || outcome.status == ARES_ETIMEOUT) {
        result.answer = AnswerKind::timeout;
    } else {
        result.answer = AnswerKind::failed;
    }
    return result;
}

ServerAnswer lookup_via_resolver_blocking(const resolvers::DnsServer& server, const std::string& name,
    std::uint16_t port, DnsTransport transport)
{
    const auto started = Clock::now();
    // Declared before the channel: destroying a channel calls back for any query still pending.
    PendingQuery pending{{ARES_ENOTINITIALIZED, {}}, false};
    if (ares_ready()) {
        int status = ARES_SUCCESS;
        const Channel channel = channel_for(server.address, port, transport, status);
        if (!channel) {
            pending.outcome.status = status;
        } else {
            const std::string query_name = fully_qualified(name);
            ares_query(channel.get(), query_name.c_str(), kClassIn, kTypeA, &on_answer, &pending);
            run_channel(channel.get(), pending);
        }
    }
    const auto elapsed = Clock::now() - started;
    return classify_outcome(server, pending.outcome, elapsed);
}

boost::asio::awaitable<ServerAnswer> lookup_via_resolver(resolvers::DnsServer server, std::string name,
    DnsTransport transport)
{
    auto job = [server = std::move(server), name = std::move(name), transport] {
        return lookup_via_resolver_blocking(server, name, 53, transport);
    };
    auto answer = co_await run_blocking(std::move(job));
    co_return answer;
}

} // namespace vessa::resolverlookup
