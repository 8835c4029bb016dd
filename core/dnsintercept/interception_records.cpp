#include "core/dnsintercept/interception_records.hpp"

#include <algorithm>

#include "core/common/address_text.hpp"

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
