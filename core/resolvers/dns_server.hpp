// DnsServer: one resolver under test, as the diagnosis, the DNS interception test and the site
// check list them. Written with every key, the address in its standard text form.
#pragma once

#include <string>

#include "core/common/address.hpp"
#include "core/json/decode.hpp"
#include "core/json/json.hpp"

namespace vessa::resolvers {

enum class DnsServerKind : std::uint8_t { system, router, public_resolver };

struct DnsServer {
    std::string name;
    IpAddress address;
    DnsServerKind kind = DnsServerKind::system;

    static json::Decoded<DnsServer> from_json(const json::Json& value);
    friend bool operator==(const DnsServer&, const DnsServer&) = default;
};

// "system", "router", "public".
std::string_view kind_text(DnsServerKind kind);

void to_json(json::Json& out, const DnsServer& server);

} // namespace vessa::resolvers
