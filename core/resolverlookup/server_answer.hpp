// What one chosen resolver said about a name: the outcome kind, how long it took and the IPv4
// addresses it gave.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/decode.hpp"
#include "core/json/json.hpp"
#include "core/resolvers/dns_server.hpp"

namespace vessa::resolverlookup {

enum class AnswerKind : std::uint8_t { ok, fake, not_found, timeout, failed };

// "ok", "fake", "not_found", "timeout", "failed".
std::string_view answer_kind_text(AnswerKind kind);

struct ServerAnswer {
    resolvers::DnsServer server;
    AnswerKind answer = AnswerKind::failed;
    std::uint32_t ms = 0;
    std::vector<std::string> addresses;
    std::optional<std::string> error;

    // The keys of to_json; `error` may be null or absent.
    static json::Decoded<ServerAnswer> from_json(const json::Json& value);
    friend bool operator==(const ServerAnswer&, const ServerAnswer&) = default;
};

// {"server", "answer", "ms", "addresses", "error"}, error null when absent.
void to_json(json::Json& out, const ServerAnswer& answer);

} // namespace vessa::resolverlookup
