#include "desktop/app/page_request.hpp"

#include "core/json/strict_parse.hpp"

namespace vessa::platform {

namespace {

std::optional<std::uint64_t> read_id(const json::Json& value)
{
    if (value.is_number_unsigned()) {
        return value.get<std::uint64_t>();
    }
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    }
    return std::nullopt;
}

} // namespace

std::expected<PageRequest, std::string> parse_page_request(std::string_view text)
{
    if (text.size() > kMaxPageRequestBytes) {
        return std::unexpected("request too large");
    }
    auto parsed = json::parse_strict(text);
    if (!parsed) {
        return std::unexpected("invalid request: " + parsed.error());
    }
    json::Json& root = *parsed;
    if (!root.is_object()) {
        return std::unexpected("invalid request: not an object");
    }
    PageRequest request;
    if (auto it = root.find("id"); it != root.end()) {
        request.id = read_id(*it);
        if (!request.id) {
            return std::unexpected("invalid request: `id` is not an unsigned integer");
        }
    }
    auto command = root.find("cmd");
    if (command == root.end() || !command->is_string() || command->get_ref<const std::string&>().empty()) {
        return std::unexpected("invalid request: `cmd` is not a command name");
    }
    request.command = command->get<std::string>();
    if (auto it = root.find("args"); it != root.end()) {
        request.arguments = std::move(*it);
    } else {
        request.arguments = json::Json::object();
    }
    if (auto it = root.find("channels"); it != root.end()) {
        if (!it->is_array()) {
            return std::unexpected("invalid request: `channels` is not a list");
        }
        for (const auto& entry : *it) {
            auto id = read_id(entry);
            if (!id) {
                return std::unexpected("invalid request: a channel id is not an unsigned integer");
            }
            request.channels.push_back(*id);
        }
    }
    return request;
}

} // namespace vessa::platform
