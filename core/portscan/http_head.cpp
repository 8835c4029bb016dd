#include "core/portscan/http_head.hpp"

#include <charconv>

#include "core/common/ascii_text.hpp"
#include "core/common/utf8.hpp"

namespace vessa::portscan {
std::optional<ResponseHead> parse_response_head(std::span<const std::uint8_t> bytes)
{
    const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const auto end = raw.find("\r\n\r\n");
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string text = utf8_lossy(raw.substr(0, end));
    std::string_view rest = text;
    const auto line_end = rest.find("\r\n");
    const std::string_view status_line = rest.substr(0, line_end);
    rest = line_end == std::string_view::npos ? std::string_view{} : rest.substr(line_end + 2);

    std::vector<std::string_view> words;
    for (std::size_t at = 0; at <= status_line.size();) {
        const auto space = status_line.find(' ', at);
        const auto word = status_line.substr(at, space == std::string_view::npos ? std::string_view::npos : space - at);
        if (!word.empty()) {
            words.push_back(word);
        }
        if (space == std::string_view::npos || words.size() == 2) {
            break;
        }
        at = space + 1;
    }
    if (words.size() < 2 || !words[0].starts_with("HTTP/")) {
        return std::nullopt;
    }
    const std::string_view code = trim_ascii_space(words[1]);
    ResponseHead head;
    const auto [code_end, error] = std::from_chars(code.data(), code.data() + code.size(), head.status);
    if (code.empty() || error != std::errc() || code_end != code.data() + code.size()) {
        return std::nullopt;
    }
    head.version = std::string(words[0]);
    while (!rest.empty()) {
        const auto next = rest.find("\r\n");
        const std::string_view line = rest.substr(0, next);
        rest = next == std::string_view::npos ? std::string_view{} : rest.substr(next + 2);
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        std::string name = ascii_lowercase(trim_ascii_space(line.substr(0, colon)));
        head.headers.emplace_back(std::move(name), std::string(trim_ascii_space(line.substr(colon + 1))));
    }
    return head;
}

std::optional<std::string> header_value(const ResponseHead& head, std::string_view name)
{
    for (const auto& [key, value] : head.headers) {
        if (key == name) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace vessa::portscan
