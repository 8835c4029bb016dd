#include "core/stun/nat_test.hpp"

#include <charconv>
#include <cmath>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/common/address.hpp"
#include "platform/base/random.hpp"
#include "core/resolve/resolve_host.hpp"
#include "core/runtime/blocking.hpp"
#include "core/runtime/run_all.hpp"
#include "core/runtime/time_limit.hpp"
#include "core/state/engine_state.hpp"

namespace vessa::stun {

namespace {

using boost::asio::ip::udp;

constexpr std::size_t kReceiveBuffer = 1'500;

bool in_cgnat_range(const IpAddress& address)
{
    return address.is_v4() && prefix_contains(address, boost::asio::ip::make_address("100.64.0.0"), 10);
}

// The other address comes from the server's answer: only a public unicast address is worth a
// datagram, or a hostile server could aim the behaviour tests at this machine's loopback, the
// local network or a multicast group.
bool usable_other_address(const Endpoint& other)
{
    return ip_scope(other.address()) == "public" && other.port() != 0;
}

TransactionId new_transaction_id()
{
    TransactionId id{};
    const std::uint64_t high = random_u64();
    const std::uint64_t low = random_u64();
    for (std::size_t i = 0; i < 8; ++i) {
        id[i] = static_cast<std::uint8_t>(high >> (8 * i));
    }
    for (std::size_t i = 0; i < 4; ++i) {
        id[8 + i] = static_cast<std::uint8_t>(low >> (8 * i));
    }
    return id;
}

struct Datagram {
    boost::system::error_code error;
    std::size_t size = 0;
    Endpoint source;
};

boost::asio::awaitable<Datagram> receive_from(udp::socket& socket, std::array<std::uint8_t, kReceiveBuffer>& buffer)
{
    Datagram datagram;
    auto [error, size] = co_await socket.async_receive_from(boost::asio::buffer(buffer), datagram.source,
                                                            boost::asio::as_tuple(boost::asio::use_awaitable));
    datagram.error = error;
    datagram.size = size;
    co_return datagram;
}

double round_tenth(double ms)
{
    return std::round(ms * 10.0) / 10.0;
}

} // namespace

std::string_view nat_mapping_name(NatMapping mapping)
{
    switch (mapping) {
    case NatMapping::independent: return "independent";
    case NatMapping::address_dependent: return "address_dependent";
    case NatMapping::address_port_dependent: return "address_port_dependent";
    case NatMapping::dependent: return "dependent";
    case NatMapping::unknown: return "unknown";
    }
    return "unknown";
}

std::string_view nat_filtering_name(NatFiltering filtering)
{
    switch (filtering) {
    case NatFiltering::independent: return "independent";
    case NatFiltering::address_dependent: return "address_dependent";
    case NatFiltering::address_port_dependent: return "address_port_dependent";
    case NatFiltering::unknown: return "unknown";
    }
    return "unknown";
}

std::string endpoint_text(const Endpoint& endpoint)
{
    const auto address = endpoint.address();
    const std::string host = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
    return host + ":" + std::to_string(endpoint.port());
}

json::Json ServerResult::to_json() const
{
    json::Json object = json::Json::object();
    object["host"] = host;
    json::put_nullable(object, "mapped", mapped);
    json::put_nullable(object, "ms", ms);
    object["rfc5780"] = rfc5780;
    return object;
}

json::Json NatReport::to_json() const
{
    json::Json object = json::Json::object();
    json::put_nullable(object, "error", error);
    json::Json list = json::Json::array();
    for (const auto& server : servers) {
        list.push_back(server.to_json());
    }
    object["servers"] = std::move(list);
    json::put_nullable(object, "mappedIp", mapped_ip);
    json::put_nullable(object, "mappedPort", mapped_port);
    object["mapping"] = mapping ? json::Json(nat_mapping_name(*mapping)) : json::Json(nullptr);
    object["filtering"] = filtering ? json::Json(nat_filtering_name(*filtering)) : json::Json(nullptr);
    json::put_nullable(object, "natType", nat_type);
    object["rfc5780"] = rfc5780;
    object["ipDiffers"] = ip_differs;
    object["mappedCgnat"] = mapped_cgnat;
    object["localCgnat"] = local_cgnat;
    if (error_detail) {
        object["errorDetail"] = *error_detail;
    }
    return object;
}

NatMapping classify_mapping(const NatObservations& seen)
{
    if (seen.behaviour_tests && seen.other_ip && seen.first) {
        if (*seen.other_ip != *seen.first) {
            // Without the third answer there is no telling whether the port matters too.
            if (!seen.other_ip_port) {
                return NatMapping::unknown;
            }
            return *seen.other_ip_port != *seen.other_ip ? NatMapping::address_port_dependent
                                                         : NatMapping::address_dependent;
        }
        return seen.second && *seen.second != *seen.first ? NatMapping::dependent : NatMapping::independent;
    }
    if (!seen.second || !seen.first) {
        return NatMapping::unknown;
    }
    return *seen.second == *seen.first ? NatMapping::independent : NatMapping::dependent;
}

NatFiltering classify_filtering(const NatObservations& seen)
{
    if (!seen.behaviour_tests) {
        return NatFiltering::unknown;
    }
    if (seen.changed_address_and_port) {
        return NatFiltering::independent;
    }
    return seen.changed_port ? NatFiltering::address_dependent : NatFiltering::address_port_dependent;
}

std::string nat_type_name(NatMapping mapping, NatFiltering filtering)
{
    if (mapping == NatMapping::independent) {
        switch (filtering) {
        case NatFiltering::independent: return "full_cone";
        case NatFiltering::address_dependent: return "restricted_cone";
        case NatFiltering::address_port_dependent: return "port_restricted_cone";
        case NatFiltering::unknown: return "cone";
        }
    }
    return mapping == NatMapping::unknown ? "unknown" : "symmetric";
}

boost::asio::awaitable<std::optional<Endpoint>> resolve_stun_server(std::string server, StunTiming timing)
{
    const auto colon = server.rfind(':');
    if (colon == std::string::npos) {
        co_return std::nullopt;
    }
    const std::string host = server.substr(0, colon);
    const std::string_view port_text = std::string_view(server).substr(colon + 1);
    std::uint16_t port = 0;
    const auto [end, error] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    if (host.empty() || error != std::errc() || end != port_text.data() + port_text.size()) {
        co_return std::nullopt;
    }
    auto lookup = [host] { return system_lookup(host); };
    const auto answer = co_await run_blocking_with_limit(timing.lookup_limit, std::move(lookup));
    if (!answer || !*answer) {
        co_return std::nullopt;
    }
    // The socket is IPv4: IPv6 answers cannot be used.
    for (const auto& address : **answer) {
        if (address.is_v4()) {
            co_return Endpoint(address, port);
        }
    }
    co_return std::nullopt;
}

boost::asio::awaitable<std::optional<BindingExchange>> stun_binding_exchange(
    udp::socket& socket, Endpoint destination, ChangeRequest change, std::optional<Endpoint> expected_source,
    StunTiming timing)
{
    const TransactionId id = new_transaction_id();
    const auto request = build_binding_request(id, change);
    std::array<std::uint8_t, kReceiveBuffer> buffer{};
    for (int attempt = 0; attempt < 2; ++attempt) {
        boost::system::error_code error;
        socket.send_to(boost::asio::buffer(request), destination, 0, error);
        if (error) {
            co_return std::nullopt;
        }
        const auto sent_at = std::chrono::steady_clock::now();
        const auto deadline = sent_at + timing.attempt_wait;
        while (true) {
            const auto left = deadline - std::chrono::steady_clock::now();
            if (left <= std::chrono::steady_clock::duration::zero()) {
                break;
            }
            const auto datagram = co_await with_time_limit(left, receive_from(socket, buffer));
            if (!datagram || datagram->error) {
                break;
            }
            if (expected_source && datagram->source != *expected_source) {
                continue;
            }
            const auto answer = read_binding_answer(std::span(buffer.data(), datagram->size), id);
            if (!answer) {
                continue;
            }
            const std::chrono::duration<double, std::milli> rtt = std::chrono::steady_clock::now() - sent_at;
            co_return BindingExchange{datagram->source, answer->mapped, answer->other, rtt.count()};
        }
    }
    co_return std::nullopt;
}

namespace {

// A configured server ("host:port") as the user knows it: its name.
std::string server_name(const std::string& server)
{
    const auto colon = server.rfind(':');
    return colon == std::string::npos ? server : server.substr(0, colon);
}

// "a", "a and b", "a, b and c".
std::string joined_names(const std::vector<std::string>& names)
{
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            text += i + 1 == names.size() ? " and " : ", ";
        }
        text += names[i];
    }
    return text;
}

// Why no server gave a mapping: names that did not resolve are told apart from servers that
// stayed silent.
std::string no_answer_detail(const std::vector<std::string>& servers, const std::vector<std::optional<Endpoint>>& addresses)
{
    std::vector<std::string> unresolved;
    std::vector<std::string> silent;
    for (std::size_t i = 0; i < servers.size(); ++i) {
        (addresses[i] ? silent : unresolved).push_back(server_name(servers[i]));
    }
    std::string text;
    if (!unresolved.empty()) {
        text = (unresolved.size() == 1 ? "the name " : "the names ") + joined_names(unresolved) + " did not resolve";
    }
    if (!silent.empty()) {
        text += (text.empty() ? "" : "; ") + std::string("no answer from ") + joined_names(silent);
    }
    return text;
}

} // namespace

boost::asio::awaitable<NatReport> nat_test(std::string local_ip, std::vector<std::string> servers, StunTiming timing)
{
    NatReport report;
    if (const auto local = parse_ip(local_ip)) {
        report.local_cgnat = in_cgnat_range(*local);
    }
    udp::socket socket(co_await boost::asio::this_coro::executor);
    boost::system::error_code error;
    socket.open(udp::v4(), error);
    if (!error) {
        socket.bind(udp::endpoint(udp::v4(), 0), error);
    }
    if (error) {
        report.error = "udp_blocked";
        co_return report;
    }

    std::vector<boost::asio::awaitable<std::optional<Endpoint>>> lookups;
    for (const auto& server : servers) {
        lookups.push_back(resolve_stun_server(server, timing));
    }
    const auto addresses = co_await run_all(std::move(lookups));

    NatObservations seen;
    std::optional<Endpoint> test_server;
    std::optional<Endpoint> other;
    std::vector<std::optional<Endpoint>> mappings;
    for (std::size_t i = 0; i < servers.size(); ++i) {
        ServerResult result{servers[i], std::nullopt, std::nullopt, false};
        std::optional<Endpoint> mapped;
        if (addresses[i]) {
            if (const auto answer = co_await stun_binding_exchange(socket, *addresses[i], ChangeRequest::none,
                                                                  std::nullopt, timing)) {
                mapped = answer->mapped;
                result.ms = round_tenth(answer->rtt_ms);
                if (mapped) {
                    result.mapped = endpoint_text(*mapped);
                }
                result.rfc5780 = answer->other.has_value();
                if (answer->other && !test_server && usable_other_address(*answer->other)) {
                    test_server = addresses[i];
                    other = answer->other;
                }
            }
        }
        mappings.push_back(mapped);
        report.servers.push_back(std::move(result));
    }

    seen.first = !mappings.empty() && mappings[0] ? mappings[0] : (mappings.size() > 1 ? mappings[1] : std::nullopt);
    if (mappings.size() > 1 && mappings[0]) {
        seen.second = mappings[1];
    }
    if (!seen.first) {
        report.error = "udp_blocked";
        report.error_detail = no_answer_detail(servers, addresses);
        co_return report;
    }

    if (test_server && other) {
        // The filtering tests go first: the mapping tests send to the other address and port, and
        // a NAT that filters by destination would then let the changed answers through as replies.
        const Endpoint both_changed = *other;
        const Endpoint port_changed(test_server->address(), other->port());
        seen.changed_address_and_port = co_await stun_binding_exchange(socket, *test_server,
            ChangeRequest::address_and_port, both_changed, timing) != std::nullopt;
        if (!seen.changed_address_and_port) {
            seen.changed_port = co_await stun_binding_exchange(socket, *test_server, ChangeRequest::port,
                port_changed, timing) != std::nullopt;
        }
        const Endpoint other_address(other->address(), test_server->port());
        if (const auto answer = co_await stun_binding_exchange(socket, other_address, ChangeRequest::none,
                                                              std::nullopt, timing)) {
            seen.other_ip = answer->mapped;
        }
        if (const auto answer = co_await stun_binding_exchange(socket, *other, ChangeRequest::none, std::nullopt, timing)) {
            seen.other_ip_port = answer->mapped;
        }
        seen.behaviour_tests = true;
    }

    const NatMapping mapping = classify_mapping(seen);
    const NatFiltering filtering = classify_filtering(seen);
    report.mapping = mapping;
    report.filtering = filtering;
    report.nat_type = nat_type_name(mapping, filtering);
    report.rfc5780 = seen.behaviour_tests;
    report.mapped_ip = seen.first->address().to_string();
    report.mapped_port = seen.first->port();
    report.mapped_cgnat = in_cgnat_range(seen.first->address());
    report.ip_differs = seen.second && seen.second->address() != seen.first->address();
    co_return report;
}

boost::asio::awaitable<NatReport> tool_nat_test(std::shared_ptr<state::EngineState> state)
{
    const auto interface = co_await state->network_interface.copy();
    // A statement of its own: g++ 12 destroys a by-value default argument twice inside co_await.
    auto test = nat_test(interface.local_ip, kPublicStunServers);
    auto report = co_await std::move(test);
    co_return report;
}

} // namespace vessa::stun
