// The NAT type test: from one UDP socket, asks two public STUN servers which public address and
// port the machine's traffic leaves with, and, where a server offers a second address and port
// (RFC 5780), how the translation maps and filters; reports the classic NAT type name.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/udp.hpp>

#include "core/json/json.hpp"
#include "core/stun/stun_message.hpp"

namespace vessa::state {
struct EngineState;
}

namespace vessa::stun {

// Asked in this order.
inline const std::vector<std::string> kPublicStunServers = {"stun.l.google.com:19302", "stun.cloudflare.com:3478"};

enum class NatMapping : std::uint8_t { independent, address_dependent, address_port_dependent, dependent, unknown };
enum class NatFiltering : std::uint8_t { independent, address_dependent, address_port_dependent, unknown };

std::string_view nat_mapping_name(NatMapping mapping);
std::string_view nat_filtering_name(NatFiltering filtering);

// One public server. JSON keys in order: `host`, `mapped`, `ms`, `rfc5780`.
struct ServerResult {
    std::string host;                  // as configured: host name, colon, port
    std::optional<std::string> mapped; // "address:port", IPv6 in square brackets
    std::optional<double> ms;          // round trip of the answered attempt, to 0.1 ms
    bool rfc5780 = false;              // the answer named the server's other address

    json::Json to_json() const;
    friend bool operator==(const ServerResult&, const ServerResult&) = default;
};

// JSON keys in order, absent values as null: `error`, `servers`, `mappedIp`, `mappedPort`,
// `mapping`, `filtering`, `natType`, `rfc5780`, `ipDiffers`, `mappedCgnat`, `localCgnat`; then
// `errorDetail` only when there is one.
struct NatReport {
    std::optional<std::string> error; // "udp_blocked"
    // With an error: why no server answered, naming the servers ("the names … did not resolve").
    std::optional<std::string> error_detail;
    std::vector<ServerResult> servers;
    std::optional<std::string> mapped_ip;
    std::optional<std::uint16_t> mapped_port;
    std::optional<NatMapping> mapping;
    std::optional<NatFiltering> filtering;
    std::optional<std::string> nat_type;
    bool rfc5780 = false;
    bool ip_differs = false;
    bool mapped_cgnat = false;
    bool local_cgnat = false;

    json::Json to_json() const;
};

// What the exchanges saw; the verdict is drawn from this alone.
struct NatObservations {
    std::optional<Endpoint> first;     // M: the first mapping found
    std::optional<Endpoint> second;    // P: the second server's, only when the first server had one
    bool behaviour_tests = false;      // the RFC 5780 tests ran
    std::optional<Endpoint> other_ip;  // B: mapping seen by the other address at the first port
    std::optional<Endpoint> other_ip_port; // C: mapping seen by the other address and port
    bool changed_address_and_port = false; // F2: an answer came from the other address and port
    bool changed_port = false;             // F3: an answer came from the same address, other port
};

NatMapping classify_mapping(const NatObservations& seen);
NatFiltering classify_filtering(const NatObservations& seen);
// "full_cone", "restricted_cone", "port_restricted_cone", "cone", "symmetric", "unknown".
std::string nat_type_name(NatMapping mapping, NatFiltering filtering);

// "address:port", an IPv6 address in square brackets.
std::string endpoint_text(const Endpoint& endpoint);

// One answered exchange.
struct BindingExchange {
    Endpoint source;
    std::optional<Endpoint> mapped;
    std::optional<Endpoint> other;
    double rtt_ms = 0.0;
};

struct StunTiming {
    std::chrono::steady_clock::duration lookup_limit = std::chrono::seconds(4);
    std::chrono::steady_clock::duration attempt_wait = std::chrono::milliseconds(800);
};

// The first IPv4 address of the "host:port" text through the system resolver, or none
// (lookup failure, no IPv4 address, or the time limit).
boost::asio::awaitable<std::optional<Endpoint>> resolve_stun_server(std::string server, StunTiming timing = {});

// At most two sends of one binding request; the first acceptable answer. With `expected_source`,
// datagrams from anywhere else are ignored: an answer to a change request proves the filtering
// only when it really came from the changed address or port.
boost::asio::awaitable<std::optional<BindingExchange>> stun_binding_exchange(
    boost::asio::ip::udp::socket& socket, Endpoint destination, ChangeRequest change,
    std::optional<Endpoint> expected_source = std::nullopt, StunTiming timing = {});

// The whole test with these servers, given the interface's local address text. A server whose
// other address is not a public unicast address is not used for the behaviour tests.
boost::asio::awaitable<NatReport> nat_test(std::string local_ip, std::vector<std::string> servers, StunTiming timing = {});

// The command tool_nat_test.
boost::asio::awaitable<NatReport> tool_nat_test(std::shared_ptr<state::EngineState> state);

} // namespace vessa::stun
