#include "core/resolverlookup/server_answer.hpp"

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

} // namespace vessa::resolverlookup
