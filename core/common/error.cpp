#include "core/common/error.hpp"

#include <array>

#include <nlohmann/json.hpp>

namespace vessa {
namespace {

struct Variant {
    std::string_view code;
    std::string_view key;
    std::string_view prefix;
    std::string_view suffix;
};

// Indexed by ErrorCode.
constexpr std::array<Variant, 14> kVariants{{
    {"cannot_resolve", "host", "couldn't resolve ", ""},
    {"ipv4_only", "", "traceroute supports IPv4 targets only", ""},
    {"not_supported", "", "not supported on this platform", ""},
    {"traceroute_failed", "detail", "traceroute failed: ", ""},
    {"no_ports", "", "no ports given", ""},
    {"too_many_ports", "max", "at most ", " ports at once"},
    {"too_many_addresses", "max", "at most ", " addresses at once"},
    {"unknown_target", "id", "unknown target ", ""},
    {"no_dns_records", "host", "no DNS records for ", ""},
    {"dns_config_unreadable", "detail", "can't read the DNS settings: ", ""},
    {"speed_test_rejected", "detail", "speed test server refused: ", ""},
    {"network", "detail", "network error: ", ""},
    {"no_readings", "", "no readings yet", ""},
    {"internal", "detail", "", ""},
}};

const Variant& variant_of(ErrorCode code)
{
    return kVariants[static_cast<std::size_t>(code)];
}

const std::string kEmpty;

} // namespace

VessaError::VessaError(ErrorCode code, Parameter parameter)
    : code_(code), parameter_(std::move(parameter))
{
}

std::string_view VessaError::code_name() const
{
    return variant_of(code_).code;
}

std::string_view VessaError::parameter_key() const
{
    return variant_of(code_).key;
}

const std::string& VessaError::text_parameter() const
{
    if (const auto* text = std::get_if<std::string>(&parameter_)) {
        return *text;
    }
    return kEmpty;
}

std::uint32_t VessaError::number_parameter() const
{
    if (const auto* number = std::get_if<std::uint32_t>(&parameter_)) {
        return *number;
    }
    return 0;
}

std::string VessaError::to_text() const
{
    const Variant& v = variant_of(code_);
    std::string text(v.prefix);
    if (const auto* number = std::get_if<std::uint32_t>(&parameter_)) {
        text += std::to_string(*number);
    } else {
        text += text_parameter();
    }
    text += v.suffix;
    return text;
}

nlohmann::ordered_json VessaError::to_json() const
{
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["code"] = std::string(code_name());
    if (const auto* number = std::get_if<std::uint32_t>(&parameter_)) {
        out[std::string(parameter_key())] = *number;
    } else if (const auto* text = std::get_if<std::string>(&parameter_)) {
        out[std::string(parameter_key())] = *text;
    }
    return out;
}

} // namespace vessa
