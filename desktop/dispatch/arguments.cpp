#include "desktop/dispatch/arguments.hpp"

#include <charconv>

namespace vessa::desktop {

namespace {

constexpr std::string_view kChannelPrefix = "__CHANNEL__:";

} // namespace

std::string invalid_args(std::string_view command, std::string_view key, std::string_view detail)
{
    std::string text = "invalid args `";
    text += key;
    text += "` for command `";
    text += command;
    text += "`: ";
    text += detail;
    return text;
}

std::string missing_key(std::string_view command, std::string_view key)
{
    std::string text = "command ";
    text += command;
    text += " missing required key ";
    text += key;
    return text;
}

std::string bytes_payload(std::string_view command, std::string_view key)
{
    std::string text = "command ";
    text += command;
    text += " expected a value for key ";
    text += key;
    text += " but the IPC call used a bytes payload";
    return text;
}

std::string invalid_channel(std::string_view value)
{
    std::string text = "invalid channel value `";
    text += value;
    text += "`, expected a string in the `__CHANNEL__:ID` format";
    return text;
}

std::string unknown_channel(std::string_view value)
{
    std::string text = "unknown channel `";
    text += value;
    text += "`: the calling page did not hand it over with this call";
    return text;
}

std::expected<const Json*, std::string> find_argument(const platform::Call& call, std::string_view key)
{
    if (!call.arguments) {
        return std::unexpected(invalid_args(call.command, key, bytes_payload(call.command, key)));
    }
    const Json& arguments = *call.arguments;
    if (!arguments.is_object()) {
        return nullptr;
    }
    const auto member = arguments.find(key);
    if (member == arguments.end()) {
        return nullptr;
    }
    return &*member;
}

std::optional<std::uint64_t> parse_channel_id(std::string_view text)
{
    if (!text.starts_with(kChannelPrefix)) {
        return std::nullopt;
    }
    const std::string_view digits = text.substr(kChannelPrefix.size());
    if (digits.empty()) {
        return std::nullopt;
    }
    std::uint64_t id = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    if (error != std::errc{} || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return id;
}

std::expected<std::shared_ptr<platform::Channel>, std::string> decode_channel(
    const platform::Call& call, std::string_view key, const Json& value)
{
    if (!value.is_string()) {
        return std::unexpected(invalid_args(call.command, key, json::invalid_type(value, "a string")));
    }
    const auto& text = value.get_ref<const std::string&>();
    const auto id = parse_channel_id(text);
    if (!id) {
        return std::unexpected(invalid_channel(text));
    }
    // A channel the calling page did not hand over with this call (another page's, or none at
    // all) would take the stream's messages nowhere: the start fails instead of running blind.
    std::shared_ptr<platform::Channel> channel = call.channel ? call.channel(*id) : nullptr;
    if (!channel) {
        return std::unexpected(unknown_channel(text));
    }
    return channel;
}

} // namespace vessa::desktop
