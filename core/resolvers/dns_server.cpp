#include "core/resolvers/dns_server.hpp"

#include "core/common/address_text.hpp"
#include "core/json/record_reader.hpp"

namespace vessa::resolvers {

std::string_view kind_text(DnsServerKind kind)
{
    switch (kind) {
    case DnsServerKind::system:
        return "system";
    case DnsServerKind::router:
        return "router";
    case DnsServerKind::public_resolver:
        return "public";
    }
    return "system";
}

void to_json(json::Json& out, const DnsServer& server)
{
    out = json::Json::object();
    out["name"] = server.name;
    out["address"] = address_text(server.address);
    out["kind"] = kind_text(server.kind);
}

json::Decoded<DnsServer> DnsServer::from_json(const json::Json& value)
{
    static constexpr std::string_view kFields[] = {"name", "address", "kind"};
    auto reader = json::RecordReader::open(value, "struct DnsServer", kFields);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    auto name = reader->required<std::string>("name");
    if (!name) {
        return std::unexpected(name.error());
    }
    auto address_text_value = reader->required<std::string>("address");
    if (!address_text_value) {
        return std::unexpected(address_text_value.error());
    }
    auto address = parse_ip(*address_text_value);
    if (!address) {
        return std::unexpected("`address`: invalid IP address syntax");
    }
    auto kind = reader->required<std::string>("kind");
    if (!kind) {
        return std::unexpected(kind.error());
    }
    DnsServer server{.name = std::move(*name), .address = *address};
    if (*kind == "system") {
        server.kind = DnsServerKind::system;
    } else if (*kind == "router") {
        server.kind = DnsServerKind::router;
    } else if (*kind == "public") {
        server.kind = DnsServerKind::public_resolver;
    } else {
        return std::unexpected("`kind`: " + json::unknown_variant(*kind, {"system", "router", "public"}));
    }
    return server;
}

} // namespace vessa::resolvers
