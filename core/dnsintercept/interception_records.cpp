#include "core/dnsintercept/interception_records.hpp"

#include <algorithm>

#include "core/common/address_text.hpp"
#include "core/json/record_reader.hpp"

namespace vessa::dnsintercept {

std::string_view identity_kind_text(IdentityKind kind)
{
    switch (kind) {
    case IdentityKind::genuine:
        return "genuine";
    case IdentityKind::impostor:
        return "impostor";
    case IdentityKind::no_answer:
        return "no_answer";
    case IdentityKind::unknown:
        return "unknown";
    }
    return "unknown";
}

std::string_view verdict_text(InterceptVerdict verdict)
{
    switch (verdict) {
    case InterceptVerdict::clean:
        return "clean";
    case InterceptVerdict::catch_all:
        return "catch_all";
    case InterceptVerdict::redirected:
        return "redirected";
    }
    return "clean";
}

InterceptVerdict interception_verdict(const std::vector<ServerIdentity>& servers, bool unrouted_answered)
{
    if (std::ranges::any_of(servers, [](const ServerIdentity& one) { return one.identity == IdentityKind::impostor; })) {
        return InterceptVerdict::redirected;
    }
    return unrouted_answered ? InterceptVerdict::catch_all : InterceptVerdict::clean;
}

void to_json(json::Json& out, const Egress& egress)
{
    out = json::Json::object();
    out["ip"] = address_text(egress.ip);
    json::put_nullable(out, "asn", egress.asn);
    json::put_nullable(out, "network", egress.network);
    json::put_nullable(out, "country", egress.country);
}

void to_json(json::Json& out, const ServerIdentity& identity)
{
    out = json::Json::object();
    json::Json server;
    resolvers::to_json(server, identity.server);
    out["server"] = std::move(server);
    out["identity"] = identity_kind_text(identity.identity);
    json::put_nullable(out, "detail", identity.detail);
    if (identity.egress) {
        json::Json egress;
        to_json(egress, *identity.egress);
        out["egress"] = std::move(egress);
    } else {
        out["egress"] = nullptr;
    }
}

void to_json(json::Json& out, const InterceptionReport& report)
{
    out = json::Json::object();
    out["unroutedAnswered"] = report.unrouted_answered;
    out["servers"] = json::Json::array();
    for (const auto& server : report.servers) {
        json::Json one;
        to_json(one, server);
        out["servers"].push_back(std::move(one));
    }
    out["verdict"] = verdict_text(report.verdict);
    if (report.interceptor) {
        json::Json interceptor;
        to_json(interceptor, *report.interceptor);
        out["interceptor"] = std::move(interceptor);
    } else {
        out["interceptor"] = nullptr;
    }
}

} // namespace vessa::dnsintercept

namespace vessa::dnsintercept {

namespace {

template <class Enum>
json::Decoded<Enum> interception_enum(const json::Json& value, std::string_view (*text)(Enum), int count,
    std::initializer_list<std::string_view> accepted)
{
    if (!value.is_string()) {
        return std::unexpected(json::invalid_type(value, "a string"));
    }
    for (int i = 0; i < count; ++i) {
        if (text(static_cast<Enum>(i)) == value.get_ref<const std::string&>()) {
            return static_cast<Enum>(i);
        }
    }
    return std::unexpected(json::unknown_variant(value.get_ref<const std::string&>(), accepted));
}

} // namespace

json::Decoded<Egress> Egress::from_json(const json::Json& value)
{
    static constexpr std::string_view kFields[] = {"ip", "asn", "network", "country"};
    auto reader = json::RecordReader::open(value, "struct Egress", kFields);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    auto ip_text = reader->required<std::string>("ip");
    if (!ip_text) {
        return std::unexpected(ip_text.error());
    }
    const auto ip = parse_ip(*ip_text);
    if (!ip) {
        return std::unexpected(std::string("`ip`: invalid IP address syntax"));
    }
    Egress egress{.ip = *ip};
    std::optional<std::string> error;
    (error = reader->read_or("asn", egress.asn)) || (error = reader->read_or("network", egress.network))
        || (error = reader->read_or("country", egress.country));
    if (error) {
        return std::unexpected(*error);
    }
    return egress;
}

json::Decoded<ServerIdentity> ServerIdentity::from_json(const json::Json& value)
{
    static constexpr std::string_view kFields[] = {"server", "identity", "detail", "egress"};
    auto reader = json::RecordReader::open(value, "struct ServerIdentity", kFields);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    auto server = reader->required<resolvers::DnsServer>("server");
    if (!server) {
        return std::unexpected(server.error());
    }
    const json::Json* identity = reader->find("identity");
    if (identity == nullptr) {
        return std::unexpected(json::missing_field("identity"));
    }
    auto kind = interception_enum<IdentityKind>(*identity, &identity_kind_text, 4, {"genuine", "impostor", "no_answer", "unknown"});
    if (!kind) {
        return std::unexpected("`identity`: " + kind.error());
    }
    ServerIdentity out{.server = std::move(*server), .identity = *kind};
    std::optional<std::string> error;
    (error = reader->read_or("detail", out.detail)) || (error = reader->read_or("egress", out.egress));
    if (error) {
        return std::unexpected(*error);
    }
    return out;
}

json::Decoded<InterceptionReport> InterceptionReport::from_json(const json::Json& value)
{
    static constexpr std::string_view kFields[] = {"unroutedAnswered", "servers", "verdict", "interceptor"};
    auto reader = json::RecordReader::open(value, "struct InterceptionReport", kFields);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    auto unrouted = reader->required<bool>("unroutedAnswered");
    if (!unrouted) {
        return std::unexpected(unrouted.error());
    }
    auto servers = reader->required<std::vector<ServerIdentity>>("servers");
    if (!servers) {
        return std::unexpected(servers.error());
    }
    InterceptionReport report{.unrouted_answered = *unrouted, .servers = std::move(*servers)};
    if (const json::Json* verdict = reader->find("verdict")) {
        auto kind = interception_enum<InterceptVerdict>(*verdict, &verdict_text, 3, {"clean", "catch_all", "redirected"});
        if (!kind) {
            return std::unexpected("`verdict`: " + kind.error());
        }
        report.verdict = *kind;
    }
    if (auto error = reader->read_or("interceptor", report.interceptor)) {
        return std::unexpected(*error);
    }
    return report;
}

} // namespace vessa::dnsintercept
