// The dns, ipv6 and mtu checks, and the VPN checks that run between the last two.
#include <algorithm>
#include <cstdio>
#include <memory>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/asndb/asn_database.hpp"
#include "core/common/address_text.hpp"
#include "core/common/clock.hpp"
#include "platform/base/random.hpp"
#include "core/diagnosis/connection_checks.hpp"
#include "core/diagnosis/sampling.hpp"
#include "core/dnsintercept/check_dns_interception.hpp"
#include "core/resolve/resolve_host.hpp"
#include "core/resolverlookup/lookup_via_resolver.hpp"
#include "core/resolvers/resolver_test_set.hpp"
#include "core/runtime/blocking.hpp"
#include "core/runtime/run_all.hpp"
#include "core/runtime/time_limit.hpp"

namespace vessa::diagnosis {

namespace service_check_detail {

using resolverlookup::AnswerKind;
using resolverlookup::ServerAnswer;
using resolvers::DnsServer;
using resolvers::DnsServerKind;

bool in_benchmark_range(const IpAddress& address)
{
    // 198.18.0.0/15: where fake-IP DNS modes of proxy apps hand out addresses.
    return address.is_v4() && prefix_contains(address, *parse_ip("198.18.0.0"), 15);
}

boost::asio::awaitable<void> direct_lookup(ServerAnswer* out, DnsServer server, std::string name)
{
    *out = co_await resolverlookup::lookup_via_resolver(std::move(server), std::move(name));
}

// A system lookup of a name is bounded by its limit (the program's 5 s, which is also where the
// system resolver would send its own first retry): left alone, one lost datagram (a query or its
// answer) would fail the name. So when no answer has come after 2 s, or the first lookup failed,
// the name is asked once more while the first lookup goes on, and the first of the two to answer
// counts.
constexpr std::chrono::milliseconds kSecondLookupAfter{2000};

struct LookupAttempt {
    std::optional<std::vector<IpAddress>> addresses;
};

using AttemptChannel = boost::asio::experimental::concurrent_channel<void(boost::system::error_code, LookupAttempt)>;

// One lookup on the blocking pool, its outcome offered to the channel; refused once the waiter
// has stopped listening.
void start_lookup_attempt(const boost::asio::any_io_executor& executor, std::shared_ptr<AttemptChannel> channel,
    std::string name)
{
    auto job = [channel = std::move(channel), name = std::move(name)] {
        LookupAttempt attempt;
        try {
            attempt.addresses = system_lookup(name);
        } catch (const std::exception&) {
            attempt.addresses.reset();
        }
        channel->try_send(boost::system::error_code{}, std::move(attempt));
    };
    post_blocking(executor, std::move(job));
}

boost::asio::awaitable<void> system_lookup_timed(OsLookup* out, std::string name, std::chrono::milliseconds limit)
{
    out->name = name;
    const auto executor = co_await boost::asio::this_coro::executor;
    auto channel = std::make_shared<AttemptChannel>(executor, 2);
    struct CloseOnExit {
        AttemptChannel& channel;
        ~CloseOnExit() { channel.close(); }
    } close_on_exit{*channel};

    const auto start = MonotonicClock::now();
    start_lookup_attempt(executor, channel, name);
    int outstanding = 1;
    bool asked_again = false;
    std::optional<LookupAttempt> answered;
    while (outstanding > 0) {
        const auto until = start + (asked_again ? limit : kSecondLookupAfter);
        const auto now = MonotonicClock::now();
        std::optional<LookupAttempt> attempt;
        if (now < until) {
            auto receive = channel->async_receive(boost::asio::use_awaitable);
            attempt = co_await receive_with_time_limit(until - now, std::move(receive));
        }
        if (attempt) {
            --outstanding;
            if (attempt->addresses && !attempt->addresses->empty()) {
                answered = std::move(attempt);
                break;
            }
        } else if (asked_again) {
            break;
        }
        if (!asked_again) {
            start_lookup_attempt(executor, channel, name);
            asked_again = true;
            ++outstanding;
        }
    }
    out->asked_again = asked_again;
    if (!answered) {
        co_return;
    }
    // What the user waited, from the first ask: a name that needed a second ask waited for it,
    // and the rules judge whether the line or the resolver lost the first.
    out->ms = elapsed_ms(start);
    for (const auto& address : *answered->addresses) {
        out->bogon = out->bogon || is_bogon(address);
        out->fake_ip = out->fake_ip || in_benchmark_range(address);
    }
}

boost::asio::awaitable<void> nxdomain_probe(std::optional<std::string>* out)
{
    const std::string name = nxdomain_probe_name(static_cast<std::uint32_t>(random_u64()));
    auto job = [name] { return system_lookup(name); };
    const auto answer = co_await run_blocking_with_limit(std::chrono::seconds(5), std::move(job));
    if (answer && *answer && !(*answer)->empty()) {
        *out = address_text((*answer)->front());
    }
}

boost::asio::awaitable<void> interception_probe(std::optional<dnsintercept::InterceptionReport>* out,
    std::vector<DnsServer> servers)
{
    try {
        auto probe = dnsintercept::check_dns_interception(std::move(servers));
        *out = co_await std::move(probe);
    } catch (const std::exception&) {
        out->reset();
    }
}

} // namespace service_check_detail

std::string nxdomain_probe_name(std::uint32_t number)
{
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", number);
    return std::string("vessa-nx-") + digits + ".com";
}

boost::asio::awaitable<void> dns_check(Measurement& m, ConnectionRun& run)
{
    using namespace service_check_detail;
    start_check(run.progress, CheckId::dns);
    std::vector<IpAddress> servers;
    for (const auto& text : m.platform.dns_servers) {
        if (const auto address = parse_ip(text)) {
            servers.push_back(*address);
        }
    }
    if (servers.empty()) {
        auto job = [] { return resolvers::system_dns_servers(); };
        servers = co_await run_blocking(std::move(job));
    }
    std::vector<DnsServer> tested;
    std::size_t publics = 0;
    for (auto& server : resolvers::resolver_test_set(servers, m.router_ip)) {
        if (server.kind == DnsServerKind::system) {
            tested.push_back(std::move(server));
        } else if (server.kind == DnsServerKind::public_resolver && publics < 3) {
            tested.push_back(std::move(server));
            ++publics;
        }
    }
    DnsMeasure dns;
    dns.servers = servers;
    dns.direct.resize(run.endpoints.dns_names.size() * tested.size());
    dns.os_lookups.resize(run.endpoints.dns_names.size());
    std::vector<boost::asio::awaitable<void>> parts;
    for (std::size_t n = 0; n < run.endpoints.dns_names.size(); ++n) {
        for (std::size_t r = 0; r < tested.size(); ++r) {
            parts.push_back(direct_lookup(&dns.direct[n * tested.size() + r], tested[r], run.endpoints.dns_names[n]));
        }
        parts.push_back(system_lookup_timed(&dns.os_lookups[n], run.endpoints.dns_names[n],
            run.endpoints.system_lookup_limit));
    }
    parts.push_back(nxdomain_probe(&dns.nxdomain_rewritten_to));
    parts.push_back(interception_probe(&dns.interception, tested));
    co_await run_all(std::move(parts));
    m.dns = std::move(dns);
    finish_check(m, run.progress, {CheckId::dns, CheckStatus::done, std::nullopt});
}

namespace service_check_detail {

boost::asio::awaitable<void> ipv6_connect(Ipv6State* out)
{
    namespace asio = boost::asio;
    const auto start = std::chrono::steady_clock::now();
    asio::ip::tcp::socket socket(co_await asio::this_coro::executor);
    auto connect = socket.async_connect({*parse_ip("2606:4700:4700::1111"), 443}, asio::as_tuple(asio::use_awaitable));
    const auto finished = co_await with_time_limit(std::chrono::seconds(3), std::move(connect));
    if (!finished) {
        *out = Ipv6State{.kind = Ipv6State::Kind::broken};
        co_return;
    }
    const auto error = std::get<0>(*finished);
    if (!error || error == asio::error::connection_refused) {
        *out = Ipv6State{.kind = Ipv6State::Kind::works, .ms = elapsed_ms(start)};
    } else {
        *out = Ipv6State{.kind = Ipv6State::Kind::no_route};
    }
}

boost::asio::awaitable<void> aaaa_lookup(std::optional<bool>* out, std::string name)
{
    auto job = [name] { return system_lookup(name); };
    const auto answer = co_await run_blocking_with_limit(std::chrono::seconds(4), std::move(job));
    if (answer && *answer) {
        *out = std::ranges::any_of(**answer, [](const IpAddress& a) { return a.is_v6(); });
    }
}

} // namespace service_check_detail

boost::asio::awaitable<void> ipv6_check(Measurement& m, ConnectionRun& run)
{
    using namespace service_check_detail;
    start_check(run.progress, CheckId::ipv6);
    if (!run.has_internet) {
        finish_check(m, run.progress, {CheckId::ipv6, CheckStatus::unavailable, CheckReason::no_internet});
    } else {
        Ipv6State state;
        std::optional<bool> aaaa;
        std::vector<boost::asio::awaitable<void>> parts;
        parts.push_back(ipv6_connect(&state));
        // When the dns check just saw the system resolver answer none of its names, this lookup
        // through the same resolver would only wait out its limit for the same silence, which
        // leaves the answer unknown as well.
        const bool system_dns_dead = m.dns && !m.dns->os_lookups.empty()
            && std::ranges::none_of(m.dns->os_lookups, [](const OsLookup& l) { return l.ms.has_value(); });
        if (!system_dns_dead) {
            parts.push_back(aaaa_lookup(&aaaa, run.endpoints.aaaa_name));
        }
        co_await run_all(std::move(parts));
        m.ipv6 = state;
        m.aaaa_resolves = aaaa;
        finish_check(m, run.progress, {CheckId::ipv6, CheckStatus::done, std::nullopt});
    }
    if (m.platform.vpn_active.value_or(false) || m.link == LinkKind::vpn) {
        co_await vpn_checks(m, run.endpoints.dns_names.empty() ? std::string() : run.endpoints.dns_names.front());
    }
}

boost::asio::awaitable<void> vpn_checks(Measurement& m, std::string tcp_test_name)
{
    VpnChecks v;
    if (m.dns) {
        const auto& dns = *m.dns;
        v.public_udp = std::ranges::any_of(dns.direct, [](const resolverlookup::ServerAnswer& a) {
            return a.server.kind == resolvers::DnsServerKind::public_resolver && a.answer == resolverlookup::AnswerKind::ok;
        });
        v.os_dns = std::ranges::any_of(dns.os_lookups, [](const OsLookup& l) { return l.ms.has_value(); });
        v.fake_ip = std::ranges::any_of(dns.os_lookups, &OsLookup::fake_ip);
        const auto system_answer = [](const resolverlookup::ServerAnswer& a) {
            return a.server.kind == resolvers::DnsServerKind::system;
        };
        const auto first_system = std::ranges::find_if(dns.direct, system_answer);
        if (first_system != dns.direct.end()) {
            v.dns_udp = std::ranges::any_of(dns.direct, [&](const resolverlookup::ServerAnswer& a) {
                return system_answer(a)
                    && (a.answer == resolverlookup::AnswerKind::ok || a.answer == resolverlookup::AnswerKind::fake
                        || a.answer == resolverlookup::AnswerKind::not_found);
            });
        }
        if (v.dns_udp == false && !tcp_test_name.empty()) {
            // Silent on UDP: a resolver that still answers over TCP points at a tunnel that drops
            // datagrams rather than at a dead resolver.
            auto asking = resolverlookup::lookup_via_resolver(first_system->server, std::move(tcp_test_name),
                resolverlookup::DnsTransport::tcp);
            const auto answer = co_await std::move(asking);
            v.dns_tcp = answer.answer == resolverlookup::AnswerKind::ok;
        }
    }
    if (m.public_info) {
        if (const auto address = parse_ip(m.public_info->ip)) {
            if (const auto network = asn_for_address(*address)) {
                v.exit_asn = network->asn;
                v.exit_name = network->name;
            }
        }
    }
    if (m.dns && m.dns->interception) {
        for (const auto& identity : m.dns->interception->servers) {
            if (identity.server.kind != resolvers::DnsServerKind::system) {
                continue;
            }
            if (identity.egress) {
                v.egress = DnsEgress{.ip = address_text(identity.egress->ip), .network = identity.egress->network,
                    .country = identity.egress->country, .asn = identity.egress->asn};
            }
            break;
        }
    }
    constexpr std::uint32_t resolver_operators[] = {13335, 15169, 19281, 42, 36692};
    v.dns_leak = v.egress && v.egress->asn && v.exit_asn && *v.egress->asn != *v.exit_asn
        && std::ranges::find(resolver_operators, *v.egress->asn) != std::end(resolver_operators);
    const auto& tunnel = m.platform.vpn_interface;
    v.ipv6_outside = tunnel
        && std::ranges::none_of(tunnel->addresses, [](const std::string& a) { return a.contains(':'); })
        && m.ipv6 && m.ipv6->kind == Ipv6State::Kind::works;
    m.vpn_checks = v;
}

boost::asio::awaitable<void> mtu_check(Measurement& m, ConnectionRun& run)
{
    using namespace service_check_detail;
    start_check(run.progress, CheckId::mtu);
    if (!run.has_internet) {
        finish_check(m, run.progress, {CheckId::mtu, CheckStatus::unavailable, CheckReason::no_internet});
        co_return;
    }
    std::optional<MtuResult> result;
    bool probed = false;
    try {
        result = co_await run_blocking([] { return path_mtu_probe(); });
        probed = true;
    } catch (const std::exception&) {
        result.reset();
    }
    m.mtu = result;
    if (result && !result->bytes) {
        finish_check(m, run.progress, {CheckId::mtu, CheckStatus::unavailable, result->reason});
    } else if (probed && !result) {
        // The path lost too many echoes to tell a large size from a lost one.
        finish_check(m, run.progress, {CheckId::mtu, CheckStatus::failed, std::nullopt});
    } else {
        finish_check(m, run.progress, {CheckId::mtu, CheckStatus::done, std::nullopt});
    }
}

} // namespace vessa::diagnosis
