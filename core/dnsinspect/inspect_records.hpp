// The DNS inspector's request and result records, with their JSON reader and writer. The result
// is written with every key, in a fixed order, null where a value is absent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/decode.hpp"
#include "core/json/json.hpp"

namespace vessa::dnsinspect {

enum class Transport : std::uint8_t { udp, tcp, dot, doh };

// "udp", "tcp", "dot", "doh".
std::string_view transport_name(Transport transport);

// One question as the page composes it. Unknown keys are ignored.
struct InspectQuery {
    std::string name;
    std::string record_type;
    std::string server;
    Transport transport = Transport::udp;
    bool rd = true;
    bool dnssec = false;
    std::optional<std::uint64_t> timeout_ms;
    std::string label;

    static json::Decoded<InspectQuery> from_json(const json::Json& value);
};

struct Flags {
    bool qr = false;
    bool aa = false;
    bool tc = false;
    bool rd = false;
    bool ra = false;
    bool ad = false;
    bool cd = false;
    friend bool operator==(const Flags&, const Flags&) = default;
};

struct EdnsInfo {
    std::uint16_t udp_size = 0;
    bool dnssec_ok = false;
    friend bool operator==(const EdnsInfo&, const EdnsInfo&) = default;
};

// One resource record as the inspector shows it.
struct Rr {
    std::string name;
    std::string record_type;
    std::uint32_t ttl = 0;
    std::string data;
    friend bool operator==(const Rr&, const Rr&) = default;
};

// What a decoded answer contributes to a result.
struct AnswerFields {
    std::string rcode;
    std::uint16_t rcode_code = 0;
    Flags flags;
    std::vector<Rr> answers;
    std::vector<Rr> authority;
    std::vector<Rr> additional;
    std::optional<EdnsInfo> edns;
    std::uint64_t size_bytes = 0;
};

struct InspectResult {
    std::string label;
    std::string server;
    Transport transport = Transport::udp;
    std::string query_name;
    std::string record_type;
    std::optional<std::string> error;
    std::optional<std::string> detail;
    std::optional<std::string> rcode;
    std::optional<std::uint16_t> rcode_code;
    Flags flags;
    std::vector<Rr> answers;
    std::vector<Rr> authority;
    std::vector<Rr> additional;
    std::optional<EdnsInfo> edns;
    std::uint64_t size_bytes = 0;
    double query_ms = 0.0;
    bool retried_tcp = false;
};

void to_json(json::Json& out, const Flags& flags);
void to_json(json::Json& out, const EdnsInfo& edns);
void to_json(json::Json& out, const Rr& row);
void to_json(json::Json& out, const InspectResult& result);

} // namespace vessa::dnsinspect
