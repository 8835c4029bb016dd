#include "core/resolverlookup/server_answer.hpp"

#include "core/json/record_reader.hpp"

namespace vessa::resolverlookup {

std::string_view answer_kind_text(AnswerKind kind)
{
    switch (kind) {
    case AnswerKind::ok:
        return "ok";
    case AnswerKind::fake:
        return "fake";
    case AnswerKind::not_found:
        return "not_found";
    case AnswerKind::timeout:
        return "timeout";
    case AnswerKind::failed:
        return "failed";
    }
    return "failed";
}

void to_json(json::Json& out, const ServerAnswer& answer)
{
    out = json::Json::object();
    json::Json server;
    resolvers::to_json(server, answer.server);
    out["server"] = std::move(server);
    out["answer"] = answer_kind_text(answer.answer);
    out["ms"] = answer.ms;
    out["addresses"] = answer.addresses;
    json::put_nullable(out, "error", answer.error);
}

json::Decoded<ServerAnswer> ServerAnswer::from_json(const json::Json& value)
{
    static constexpr std::string_view kFields[] = {"server", "answer", "ms", "addresses", "error"};
    auto reader = json::RecordReader::open(value, "struct ServerAnswer", kFields);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    ServerAnswer out;
    auto server = reader->required<resolvers::DnsServer>("server");
    if (!server) {
        return std::unexpected(server.error());
    }
    out.server = std::move(*server);
    auto kind = reader->required<std::string>("answer");
    if (!kind) {
        return std::unexpected(kind.error());
    }
    bool known = false;
    for (AnswerKind candidate : {AnswerKind::ok, AnswerKind::fake, AnswerKind::not_found, AnswerKind::timeout,
             AnswerKind::failed}) {
        if (answer_kind_text(candidate) == *kind) {
            out.answer = candidate;
            known = true;
        }
    }
    if (!known) {
        return std::unexpected("`answer`: " +
            json::unknown_variant(*kind, {"ok", "fake", "not_found", "timeout", "failed"}));
    }
    auto ms = reader->required<std::uint32_t>("ms");
    if (!ms) {
        return std::unexpected(ms.error());
    }
    out.ms = *ms;
    auto addresses = reader->required<std::vector<std::string>>("addresses");
    if (!addresses) {
        return std::unexpected(addresses.error());
    }
    out.addresses = std::move(*addresses);
    if (auto error = reader->read_or("error", out.error)) {
        return std::unexpected(*error);
    }
    return out;
}

} // namespace vessa::resolverlookup
