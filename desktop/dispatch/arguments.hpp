// Reading one keyed argument of a page call, with the texts the page receives when it fails:
//   invalid args `pid` for command `kill_process`: invalid value: integer `-1`, expected ...
//   invalid args `host` for command `tools_ping_start`: command tools_ping_start missing required key host
//   invalid channel value `abc`, expected a string in the `__CHANNEL__:ID` format
//   unknown channel `__CHANNEL__:7`: the calling page did not hand it over with this call
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/json/decode.hpp"
#include "desktop/app/framework.hpp"

namespace vessa::desktop {

using json::Json;

std::string invalid_args(std::string_view command, std::string_view key, std::string_view detail);
std::string missing_key(std::string_view command, std::string_view key);
std::string bytes_payload(std::string_view command, std::string_view key);
std::string invalid_channel(std::string_view value);
std::string unknown_channel(std::string_view value);

// The member for `key`: nullptr when the arguments are not an object or lack the key; the
// bytes-payload error when the call carried raw bytes.
std::expected<const Json*, std::string> find_argument(const platform::Call& call, std::string_view key);

// The callback id of a "__CHANNEL__:<decimal id>" text, or nothing when the text has another form.
std::optional<std::uint64_t> parse_channel_id(std::string_view text);

// The channel the calling page registered under the id in `value` and handed over with this call;
// the unknown-channel text when it did not.
std::expected<std::shared_ptr<platform::Channel>, std::string> decode_channel(
    const platform::Call& call, std::string_view key, const Json& value);

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// One keyed argument of kind T. An optional kind takes a missing member as "none", like null.
template <class T>
std::expected<T, std::string> decode_argument(const platform::Call& call, std::string_view key)
{
    auto found = find_argument(call, key);
    if (!found) {
        return std::unexpected(std::move(found.error()));
    }
    const Json* member = *found;
    if (member == nullptr) {
        if constexpr (IsOptional<T>::value) {
            return T{};
        } else {
            return std::unexpected(invalid_args(call.command, key, missing_key(call.command, key)));
        }
    }
    if constexpr (std::is_same_v<T, std::shared_ptr<platform::Channel>>) {
        return decode_channel(call, key, *member);
    } else {
        auto decoded = json::decode<T>(*member);
        if (!decoded) {
            return std::unexpected(invalid_args(call.command, key, decoded.error()));
        }
        return std::move(*decoded);
    }
}

} // namespace vessa::desktop
