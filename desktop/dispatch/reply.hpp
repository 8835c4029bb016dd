// Turning what a command body returns into the page's reply: a record as its JSON object, a list
// as an array, text as a string, nothing as null; a failure as a VessaError object or as a string,
// whichever form the command's body returns.
#pragma once

#include <concepts>
#include <expected>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/common/error.hpp"
#include "core/json/json.hpp"
#include "desktop/app/framework.hpp"

namespace vessa::desktop {

using json::Json;

template <class T>
concept HasToJsonMember = requires(const T& value) {
    { value.to_json() } -> std::convertible_to<Json>;
};

template <class T>
Json to_reply_json(const T& value);

template <class T>
Json to_reply_json(const std::optional<T>& value)
{
    return value ? to_reply_json(*value) : Json(nullptr);
}

template <class T>
Json to_reply_json(const std::vector<T>& values)
{
    Json array = Json::array();
    for (const auto& value : values) {
        array.push_back(to_reply_json(value));
    }
    return array;
}

template <class T>
Json to_reply_json(const T& value)
{
    if constexpr (HasToJsonMember<T>) {
        return value.to_json();
    } else if constexpr (std::is_same_v<T, std::nullptr_t> || std::is_same_v<T, std::monostate>) {
        return Json(nullptr);
    } else {
        return Json(value);
    }
}

inline Json error_reply(const VessaError& error) { return error.to_json(); }
inline Json error_reply(const std::string& text) { return Json(text); }

template <class T>
struct IsExpected : std::false_type {};
template <class T, class E>
struct IsExpected<std::expected<T, E>> : std::true_type {};

// Sends the body's outcome through `reply`.
template <class R>
void send_outcome(platform::Reply& reply, R&& outcome)
{
    using Outcome = std::remove_cvref_t<R>;
    if constexpr (IsExpected<Outcome>::value) {
        if (!outcome) {
            reply.reject(error_reply(outcome.error()));
        } else if constexpr (std::is_void_v<typename Outcome::value_type>) {
            reply.resolve(Json(nullptr));
        } else {
            reply.resolve(to_reply_json(*outcome));
        }
    } else {
        reply.resolve(to_reply_json(outcome));
    }
}

} // namespace vessa::desktop
