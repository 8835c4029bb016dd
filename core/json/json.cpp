#include "core/json/json.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace vessa::json {

Json float32(float value)
{
    if (!std::isfinite(value)) {
        return nullptr;
    }
    std::array<char, 64> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    if (error != std::errc{}) {
        return static_cast<double>(value);
    }
    *end = '\0';
    return std::strtod(buffer.data(), nullptr);
}

SortedJson sorted(const Json& value)
{
    // Parsing into the map-backed type sorts every level; the values themselves are unchanged.
    return SortedJson::parse(value.dump());
}

std::string compact(const Json& value)
{
    return value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

std::string compact(const SortedJson& value)
{
    return value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

std::string pretty(const Json& value)
{
    return value.dump(2, ' ', false, nlohmann::detail::error_handler_t::replace);
}

std::string describe(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return "integer `" + value.dump() + "`";
    case Json::value_t::number_float:
        return "floating point `" + value.dump() + "`";
    case Json::value_t::string:
        return "string " + value.dump();
    case Json::value_t::array:
        return "sequence";
    case Json::value_t::object:
        return "map";
    case Json::value_t::binary:
    case Json::value_t::discarded:
        break;
    }
    return "unexpected value";
}

} // namespace vessa::json
