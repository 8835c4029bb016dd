// The records of the DNS interception report: where a resolver's queries leave from, what each
// tested resolver said about itself, and the whole report with its verdict. Every key is written,
// null where a value is absent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/common/address.hpp"
#include "core/json/decode.hpp"
#include "core/json/json.hpp"
#include "core/resolvers/dns_server.hpp"

namespace vessa::dnsintercept {

enum class IdentityKind : std::uint8_t { genuine, impostor, no_answer, unknown };
enum class InterceptVerdict : std::uint8_t { clean, catch_all, redirected };

std::string_view identity_kind_text(IdentityKind kind);
std::string_view verdict_text(InterceptVerdict verdict);

struct Egress {
    IpAddress ip;
    std::optional<std::uint32_t> asn;
    std::optional<std::string> network;
    std::optional<std::string> country;
    static json::Decoded<Egress> from_json(const json::Json& value);
    friend bool operator==(const Egress&, const Egress&) = default;
};

struct ServerIdentity {
    resolvers::DnsServer server;
    IdentityKind identity = IdentityKind::unknown;
    std::optional<std::string> detail;
    std::optional<Egress> egress;
    static json::Decoded<ServerIdentity> from_json(const json::Json& value);
    friend bool operator==(const ServerIdentity&, const ServerIdentity&) = default;
};

struct InterceptionReport {
    bool unrouted_answered = false;
    std::vector<ServerIdentity> servers;
    InterceptVerdict verdict = InterceptVerdict::clean;
    std::optional<Egress> interceptor;

    // A missing `verdict` reads as "clean"; null there is an error.
    static json::Decoded<InterceptionReport> from_json(const json::Json& value);
};

// "redirected" when any server is an impostor, else "catch_all" when the unrouted address
// answered, else "clean".
InterceptVerdict interception_verdict(const std::vector<ServerIdentity>& servers, bool unrouted_answered);

void to_json(json::Json& out, const Egress& egress);
void to_json(json::Json& out, const ServerIdentity& identity);
void to_json(json::Json& out, const InterceptionReport& report);

} // namespace vessa::dnsintercept
