// A registry's RDAP answer as the lookup reads it, and a Retry-After value: never crash, nest as
// deep as the text may (the entity search has its own bound), and the report always writes out.
// The first byte picks what was asked (domain, address or AS number).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/rdap/rdap_report.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    static const char* const kKinds[] = {"domain", "ip", "asn"};
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    vessa::retry_after_seconds(text);
    vessa::RdapReport report;
    report.kind = kKinds[data[0] % 3];
    // Read as the lookup reads a body: nlohmann's parser, without exceptions.
    const auto answer = vessa::json::Json::parse(text, nullptr, false);
    if (answer.is_discarded()) {
        return 0;
    }
    vessa::fill_rdap_fields(report, answer);
    (void)report.to_json().dump();
    return 0;
}
