// Decoding JSON values into typed values with the error texts every strict reader shares:
//   invalid type: string "12", expected a 32-bit unsigned integer
//   invalid value: integer `-1`, expected a 32-bit unsigned integer
//   missing field `host`
//   unknown variant `ICMP`, expected one of `icmp`, `tcp`, `auto`
//
// A record type takes part by providing
//   static std::expected<T, std::string> from_json(const vessa::json::Json&);
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"

namespace vessa::json {

template <class T>
using Decoded = std::expected<T, std::string>;

std::string invalid_type(const Json& found, std::string_view expected);
std::string invalid_value(const Json& found, std::string_view expected);
std::string missing_field(std::string_view key);
std::string unknown_variant(std::string_view found, std::initializer_list<std::string_view> accepted);

template <class T>
struct Decoder;

template <class T>
concept HasFromJson = requires(const Json& value) {
    { T::from_json(value) } -> std::same_as<Decoded<T>>;
};

template <class T>
Decoded<T> decode(const Json& value)
{
    if constexpr (HasFromJson<T>) {
        return T::from_json(value);
    } else {
        return Decoder<T>::decode(value);
    }
}

template <>
struct Decoder<Json> {
    static Decoded<Json> decode(const Json& value) { return value; }
};

template <>
struct Decoder<std::string> {
    static Decoded<std::string> decode(const Json& value)
    {
        if (!value.is_string()) {
            return std::unexpected(invalid_type(value, "a string"));
        }
        return value.get<std::string>();
    }
};

template <>
struct Decoder<bool> {
    static Decoded<bool> decode(const Json& value)
    {
        if (!value.is_boolean()) {
            return std::unexpected(invalid_type(value, "a boolean"));
        }
        return value.get<bool>();
    }
};

template <class T>
constexpr std::string_view integer_kind()
{
    if constexpr (std::same_as<T, std::uint8_t>) return "an 8-bit unsigned integer";
    else if constexpr (std::same_as<T, std::uint16_t>) return "a 16-bit unsigned integer";
    else if constexpr (std::same_as<T, std::uint32_t>) return "a 32-bit unsigned integer";
    else if constexpr (std::same_as<T, std::uint64_t>) return "a 64-bit unsigned integer";
    else if constexpr (std::same_as<T, std::int32_t>) return "a 32-bit signed integer";
    else if constexpr (std::same_as<T, std::int64_t>) return "a 64-bit signed integer";
}

// Whole numbers only: a value written with a fraction or an exponent is refused even when it is
// whole (5.0), and so is any number outside the type's range.
template <class T>
    requires std::integral<T> && (!std::same_as<T, bool>)
struct Decoder<T> {
    static Decoded<T> decode(const Json& value)
    {
        constexpr std::string_view kind = integer_kind<T>();
        if (value.is_number_unsigned()) {
            const auto n = value.get<std::uint64_t>();
            if (n > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
                return std::unexpected(invalid_value(value, kind));
            }
            return static_cast<T>(n);
        }
        if (value.is_number_integer()) {
            const auto n = value.get<std::int64_t>();
            if (n < static_cast<std::int64_t>(std::numeric_limits<T>::min())
                || (n > 0 && static_cast<std::uint64_t>(n) > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))) {
                return std::unexpected(invalid_value(value, kind));
            }
            return static_cast<T>(n);
        }
        return std::unexpected(invalid_type(value, kind));
    }
};

template <>
struct Decoder<double> {
    static Decoded<double> decode(const Json& value)
    {
        if (!value.is_number()) {
            return std::unexpected(invalid_type(value, "a number"));
        }
        return value.get<double>();
    }
};

// A number beyond the 32-bit float range would become infinite, be written back as null and make
// the next read fail, so it is refused here instead.
template <>
struct Decoder<float> {
    static Decoded<float> decode(const Json& value)
    {
        if (!value.is_number()) {
            return std::unexpected(invalid_type(value, "a 32-bit float"));
        }
        const double wide = value.get<double>();
        // The float writer gives FLT_MAX as 3.4028235e38, a little above FLT_MAX, which must read
        // back; only numbers that would round to infinity (half an ulp above FLT_MAX) are refused.
        constexpr double kFirstInfinite = 0x1.ffffffp127;
        if (std::fabs(wide) >= kFirstInfinite) {
            return std::unexpected(invalid_value(value, "a 32-bit float"));
        }
        return static_cast<float>(wide);
    }
};

// null and (for record fields) a missing member both mean "none".
template <class T>
struct Decoder<std::optional<T>> {
    static Decoded<std::optional<T>> decode(const Json& value)
    {
        if (value.is_null()) {
            return std::optional<T>{};
        }
        auto inner = json::decode<T>(value);
        if (!inner) {
            return std::unexpected(std::move(inner.error()));
        }
        return std::optional<T>{std::move(*inner)};
    }
};

template <class T>
struct Decoder<std::vector<T>> {
    static Decoded<std::vector<T>> decode(const Json& value)
    {
        if (!value.is_array()) {
            return std::unexpected(invalid_type(value, "a sequence"));
        }
        std::vector<T> out;
        out.reserve(value.size());
        for (const auto& element : value) {
            auto decoded = json::decode<T>(element);
            if (!decoded) {
                return std::unexpected(std::move(decoded.error()));
            }
            out.push_back(std::move(*decoded));
        }
        return out;
    }
};

} // namespace vessa::json
