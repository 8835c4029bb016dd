#include "core/json/decode.hpp"

namespace vessa::json {

std::string invalid_type(const Json& found, std::string_view expected)
{
    return "invalid type: " + describe(found) + ", expected " + std::string(expected);
}

std::string invalid_value(const Json& found, std::string_view expected)
{
    return "invalid value: " + describe(found) + ", expected " + std::string(expected);
}

std::string missing_field(std::string_view key)
{
    return "missing field `" + std::string(key) + "`";
}

std::string unknown_variant(std::string_view found, std::initializer_list<std::string_view> accepted)
{
    std::string text = "unknown variant `" + std::string(found) + "`, expected ";
    if (accepted.size() == 1) {
        text += "`" + std::string(*accepted.begin()) + "`";
        return text;
    }
    text += "one of ";
    bool first = true;
    for (const auto name : accepted) {
        if (!first) {
            text += ", ";
        }
        first = false;
        text += "`" + std::string(name) + "`";
    }
    return text;
}

} // namespace vessa::json
