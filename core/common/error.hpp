// VessaError: the one error the measurement engine and the network tools return when an operation
// fails as a whole. The page receives it as {"code": ..., <one parameter>} and translates the code;
// the text form is the fixed English line used where an error becomes a line of a report.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json_fwd.hpp>

namespace vessa {

enum class ErrorCode : std::uint8_t {
    cannot_resolve,
    ipv4_only,
    not_supported,
    traceroute_failed,
    no_ports,
    too_many_ports,
    too_many_addresses,
    unknown_target,
    no_dns_records,
    dns_config_unreadable,
    speed_test_rejected,
    network,
    no_readings,
    internal,
};

class VessaError {
public:
    static VessaError cannot_resolve(std::string host) { return {ErrorCode::cannot_resolve, std::move(host)}; }
    static VessaError ipv4_only() { return {ErrorCode::ipv4_only, {}}; }
    static VessaError not_supported() { return {ErrorCode::not_supported, {}}; }
    static VessaError traceroute_failed(std::string detail) { return {ErrorCode::traceroute_failed, std::move(detail)}; }
    static VessaError no_ports() { return {ErrorCode::no_ports, {}}; }
    static VessaError too_many_ports(std::uint32_t max) { return {ErrorCode::too_many_ports, max}; }
    static VessaError too_many_addresses(std::uint32_t max) { return {ErrorCode::too_many_addresses, max}; }
    static VessaError unknown_target(std::string id) { return {ErrorCode::unknown_target, std::move(id)}; }
    static VessaError no_dns_records(std::string host) { return {ErrorCode::no_dns_records, std::move(host)}; }
    static VessaError dns_config_unreadable(std::string detail) { return {ErrorCode::dns_config_unreadable, std::move(detail)}; }
    static VessaError speed_test_rejected(std::string detail) { return {ErrorCode::speed_test_rejected, std::move(detail)}; }
    static VessaError network(std::string detail) { return {ErrorCode::network, std::move(detail)}; }
    static VessaError no_readings() { return {ErrorCode::no_readings, {}}; }
    static VessaError internal(std::string detail) { return {ErrorCode::internal, std::move(detail)}; }

    ErrorCode code() const { return code_; }
    // The snake_case code the page looks up ("cannot_resolve", ...).
    std::string_view code_name() const;
    // The parameter's key ("host", "detail", "max", "id"), empty for the variants without one.
    std::string_view parameter_key() const;
    // The text parameter; empty for the variants that carry a number or nothing.
    const std::string& text_parameter() const;
    // The numeric parameter of too_many_ports / too_many_addresses; 0 for the others.
    std::uint32_t number_parameter() const;

    // The fixed English line ("couldn't resolve example.com", "at most 50 ports at once", ...).
    std::string to_text() const;
    // {"code": ...} followed by the one parameter, if any.
    nlohmann::ordered_json to_json() const;

    friend bool operator==(const VessaError&, const VessaError&) = default;

private:
    using Parameter = std::variant<std::monostate, std::string, std::uint32_t>;
    VessaError(ErrorCode code, Parameter parameter);

    ErrorCode code_;
    Parameter parameter_;
};

template <class T>
using Result = std::expected<T, VessaError>;

} // namespace vessa
