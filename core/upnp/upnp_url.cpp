#include "core/upnp/upnp_url.hpp"

#include <charconv>
#include <memory>
#include <string>

#include <curl/curl.h>

namespace vessa::upnp {
namespace {

struct UrlHandleFree {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlHandleFree>;

std::optional<std::string> part(CURLU* handle, CURLUPart which, unsigned flags = 0)
{
    char* value = nullptr;
    if (curl_url_get(handle, which, &value, flags) != CURLUE_OK || value == nullptr) {
        return std::nullopt;
    }
    std::string out(value);
    curl_free(value);
    return out;
}

std::optional<ParsedUrl> read_parts(CURLU* handle)
{
    auto text = part(handle, CURLUPART_URL);
    auto scheme = part(handle, CURLUPART_SCHEME);
    auto host = part(handle, CURLUPART_HOST);
    auto port_text = part(handle, CURLUPART_PORT, CURLU_DEFAULT_PORT);
    auto path = part(handle, CURLUPART_PATH);
    if (!text || !scheme || !host || !port_text || !path) {
        return std::nullopt;
    }
    std::uint16_t port = 0;
    const char* end = port_text->data() + port_text->size();
    if (std::from_chars(port_text->data(), end, port).ptr != end) {
        return std::nullopt;
    }
    ParsedUrl url{std::move(*text), std::move(*scheme), std::move(*host), port, std::move(*path)};
    if (auto query = part(handle, CURLUPART_QUERY)) {
        url.target += '?';
        url.target += *query;
    }
    return url;
}

// curl_url_set wants a C string; texts with a NUL inside are not URLs.
bool set_url(CURLU* handle, std::string_view text)
{
    if (text.find('\0') != std::string_view::npos) {
        return false;
    }
    return curl_url_set(handle, CURLUPART_URL, std::string(text).c_str(), 0) == CURLUE_OK;
}

} // namespace

std::optional<ParsedUrl> parse_url(std::string_view text)
{
    UrlHandle handle(curl_url());
    if (!handle || !set_url(handle.get(), text)) {
        return std::nullopt;
    }
    return read_parts(handle.get());
}

std::optional<ParsedUrl> resolve_control_url(std::string_view description_url, std::string_view control)
{
    UrlHandle handle(curl_url());
    if (!handle || !set_url(handle.get(), description_url)) {
        return std::nullopt;
    }
    const auto base = read_parts(handle.get());
    // With a URL in the handle, setting another one resolves it as a reference against the first.
    if (!base || !set_url(handle.get(), control)) {
        return std::nullopt;
    }
    auto resolved = read_parts(handle.get());
    if (!resolved || resolved->scheme != "http" || resolved->host != base->host || resolved->port != base->port) {
        return std::nullopt;
    }
    return resolved;
}

} // namespace vessa::upnp
