#include "desktop/app/page_policy.hpp"

#include <algorithm>
#include <cctype>

namespace vessa::platform {

std::string page_content_policy(const std::vector<std::string>& extra_connect_sources)
{
    std::string connect = "connect-src 'self'";
    for (const auto& source : extra_connect_sources) {
        connect += ' ';
        connect += source;
    }
    // Images may also be data: addresses (icons drawn by the page); they cannot run script.
    return "default-src 'none'; script-src 'self'; style-src 'self'; font-src 'self'; img-src 'self' data: blob:; "
        + connect
        + "; object-src 'none'; frame-src 'none'; child-src 'none'; worker-src 'none'; frame-ancestors 'none'; "
          "base-uri 'none'; form-action 'none'";
}

std::string insert_first_in_head(std::string html, std::string_view markup)
{
    std::string lower = html;
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // "<head>" or "<head ...>", not "<header>".
    for (std::size_t head = lower.find("<head"); head != std::string::npos; head = lower.find("<head", head + 1)) {
        const char next = head + 5 < lower.size() ? lower[head + 5] : '\0';
        if (next != '>' && next != ' ' && next != '\t' && next != '\n' && next != '\r') {
            continue;
        }
        const std::size_t close = lower.find('>', head);
        if (close == std::string::npos) {
            break;
        }
        html.insert(close + 1, markup);
        return html;
    }
    return std::string(markup) + html;
}

std::string with_policy_meta(std::string html, std::string_view policy)
{
    std::string tag = "<meta http-equiv=\"Content-Security-Policy\" content=\"";
    for (const char c : policy) {
        tag += c == '"' ? std::string("&quot;") : std::string(1, c);
    }
    tag += "\">";
    return insert_first_in_head(std::move(html), tag);
}

} // namespace vessa::platform
