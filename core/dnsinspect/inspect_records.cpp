#include "core/dnsinspect/inspect_records.hpp"

#include "core/json/record_reader.hpp"

namespace vessa::dnsinspect {

namespace {

json::Json rows_json(const std::vector<Rr>& rows)
{
    json::Json out = json::Json::array();
    for (const auto& row : rows) {
        json::Json one;
        to_json(one, row);
        out.push_back(std::move(one));
    }
    return out;
}

} // namespace

std::string_view transport_name(Transport transport)
{
    switch (transport) {
    case Transport::udp:
        return "udp";
    case Transport::tcp:
        return "tcp";
    case Transport::dot:
        return "dot";
    case Transport::doh:
        return "doh";
    }
    return "udp";
}

json::Decoded<InspectQuery> InspectQuery::from_json(const json::Json& value)
{
    static constexpr std::string_view kFields[] = {
        "name", "recordType", "server", "transport", "rd", "dnssec", "timeoutMs", "label"};
    auto reader = json::RecordReader::open(value, "struct InspectQuery", kFields, json::RecordReader::Shape::object_only);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    InspectQuery query;
    auto name = reader->required<std::string>("name");
    if (!name) {
        return std::unexpected(name.error());
    }
    query.name = std::move(*name);
    auto record_type = reader->required<std::string>("recordType");
    if (!record_type) {
        return std::unexpected(record_type.error());
    }
    query.record_type = std::move(*record_type);
    auto server = reader->required<std::string>("server");
    if (!server) {
        return std::unexpected(server.error());
    }
    query.server = std::move(*server);
    std::string transport = "udp";
    if (auto error = reader->read_or("transport", transport)) {
        return std::unexpected(*error);
    }
    if (transport == "udp") {
        query.transport = Transport::udp;
    } else if (transport == "tcp") {
        query.transport = Transport::tcp;
    } else if (transport == "dot") {
        query.transport = Transport::dot;
    } else if (transport == "doh") {
        query.transport = Transport::doh;
    } else {
        return std::unexpected("`transport`: " + json::unknown_variant(transport, {"udp", "tcp", "dot", "doh"}));
    }
    if (auto error = reader->read_or("rd", query.rd)) {
        return std::unexpected(*error);
    }
    if (auto error = reader->read_or("dnssec", query.dnssec)) {
        return std::unexpected(*error);
    }
    if (auto error = reader->read_or("timeoutMs", query.timeout_ms)) {
        return std::unexpected(*error);
    }
    if (auto error = reader->read_or("label", query.label)) {
        return std::unexpected(*error);
    }
    return query;
}

void to_json(json::Json& out, const Flags& flags)
{
    out = json::Json::object();
    out["qr"] = flags.qr;
    out["aa"] = flags.aa;
    out["tc"] = flags.tc;
    out["rd"] = flags.rd;
    out["ra"] = flags.ra;
    out["ad"] = flags.ad;
    out["cd"] = flags.cd;
}

void to_json(json::Json& out, const EdnsInfo& edns)
{
    out = json::Json::object();
    out["udpSize"] = edns.udp_size;
    out["dnssecOk"] = edns.dnssec_ok;
}

void to_json(json::Json& out, const Rr& row)
{
    out = json::Json::object();
    out["name"] = row.name;
    out["recordType"] = row.record_type;
    out["ttl"] = row.ttl;
    out["data"] = row.data;
}

void to_json(json::Json& out, const InspectResult& result)
{
    out = json::Json::object();
    out["label"] = result.label;
    out["server"] = result.server;
    out["transport"] = transport_name(result.transport);
    out["queryName"] = result.query_name;
    out["recordType"] = result.record_type;
    json::put_nullable(out, "error", result.error);
    json::put_nullable(out, "detail", result.detail);
    json::put_nullable(out, "rcode", result.rcode);
    json::put_nullable(out, "rcodeCode", result.rcode_code);
    json::Json flags;
    to_json(flags, result.flags);
    out["flags"] = std::move(flags);
    out["answers"] = rows_json(result.answers);
    out["authority"] = rows_json(result.authority);
    out["additional"] = rows_json(result.additional);
    if (result.edns) {
        json::Json edns;
        to_json(edns, *result.edns);
        out["edns"] = std::move(edns);
    } else {
        out["edns"] = nullptr;
    }
    out["sizeBytes"] = result.size_bytes;
    out["queryMs"] = result.query_ms;
    out["retriedTcp"] = result.retried_tcp;
}

} // namespace vessa::dnsinspect
