#include "core/diagnosis/proxy_settings.hpp"

#include <algorithm>
#include <charconv>

#include "core/common/ascii_text.hpp"

namespace vessa::diagnosis {

namespace proxy_text {

std::optional<std::uint16_t> parse_port(std::string_view text)
{
    std::uint16_t port = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, port);
    if (text.empty() || error != std::errc{} || ptr != end) {
        return std::nullopt;
    }
    return port;
}

} // namespace proxy_text

std::optional<std::pair<std::string, std::uint16_t>> parse_proxy_endpoint(std::string_view text,
    std::uint16_t default_port)
{
    text = trim_ascii_space(text);
    while (!text.empty() && text.back() == '/') {
        text.remove_suffix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    if (text.front() == '[') {
        const auto close = text.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        const auto host = text.substr(1, close - 1);
        const auto rest = text.substr(close + 1);
        if (host.empty()) {
            return std::nullopt;
        }
        if (rest.empty()) {
            return std::pair{std::string(host), default_port};
        }
        if (rest.front() != ':') {
            // Text after the bracket that is not a port: read as no port at all.
            return std::pair{std::string(host), default_port};
        }
        const auto port = proxy_text::parse_port(rest.substr(1));
        if (!port) {
            return std::nullopt;
        }
        return std::pair{std::string(host), *port};
    }
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos) {
        return std::pair{std::string(text), default_port};
    }
    const auto host = text.substr(0, colon);
    if (host.contains(':')) {
        return std::pair{std::string(text), default_port};
    }
    const auto port = proxy_text::parse_port(text.substr(colon + 1));
    if (!port || *port == 0 || host.empty()) {
        return std::nullopt;
    }
    return std::pair{std::string(host), *port};
}

std::vector<std::string> parse_proxy_list(std::string_view text)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ',' || text[i] == ';' || is_ascii_space(text[i])) {
            const auto piece = trim_ascii_space(text.substr(start, i - start));
            if (!piece.empty()) {
                pieces.emplace_back(piece);
            }
            start = i + 1;
        }
    }
    return pieces;
}

std::vector<ProxyServer> parse_proxy_servers(std::string_view text)
{
    std::vector<ProxyServer> servers;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != ';' && !is_ascii_space(text[i])) {
            continue;
        }
        const auto piece = text.substr(start, i - start);
        start = i + 1;
        if (piece.empty()) {
            continue;
        }
        std::string scheme = "all";
        std::string_view address = piece;
        if (const auto equals = piece.find('='); equals != std::string_view::npos
            && !piece.substr(0, equals).contains('/')) {
            scheme = ascii_lowercase(piece.substr(0, equals));
            address = piece.substr(equals + 1);
        }
        std::string url_scheme;
        if (const auto marker = address.find("://"); marker != std::string_view::npos) {
            url_scheme = ascii_lowercase(address.substr(0, marker));
            address = address.substr(marker + 3);
        }
        if (const auto at = address.rfind('@'); at != std::string_view::npos) {
            address = address.substr(at + 1);
        }
        ProxyServer server;
        std::uint16_t default_port = 80;
        if (scheme.starts_with("socks") || url_scheme.starts_with("socks")) {
            server.scheme = "socks";
            server.kind = ProxyKind::socks;
            default_port = 1080;
        } else if (scheme == "http") {
            server.scheme = "http";
        } else if (scheme == "https") {
            server.scheme = "https";
            default_port = 443;
        } else if (scheme == "ftp") {
            continue;
        } else {
            server.scheme = "all";
        }
        const auto endpoint = parse_proxy_endpoint(address, default_port);
        if (!endpoint) {
            continue;
        }
        server.host = endpoint->first;
        server.port = endpoint->second;
        if (std::ranges::find(servers, server) == servers.end()) {
            servers.push_back(std::move(server));
        }
    }
    return servers;
}

std::optional<std::string> first_env_var(const std::vector<std::string_view>& names, const EnvironmentReader& read)
{
    for (const auto name : names) {
        const auto value = read(name);
        if (!value) {
            continue;
        }
        const auto trimmed = trim_ascii_space(*value);
        if (!trimmed.empty()) {
            return std::string(trimmed);
        }
    }
    return std::nullopt;
}

std::optional<ProxyConfig> environment_proxy_config(const EnvironmentReader& read)
{
    const auto value = first_env_var({"HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy", "HTTP_PROXY", "http_proxy"}, read);
    if (!value) {
        return std::nullopt;
    }
    std::string scheme = "http";
    std::string_view rest = *value;
    if (const auto marker = rest.find("://"); marker != std::string_view::npos) {
        scheme = ascii_lowercase(rest.substr(0, marker));
        rest = rest.substr(marker + 3);
    }
    std::string_view authority = rest.substr(0, std::min(rest.find_first_of("/?#"), rest.size()));
    bool has_credentials = false;
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        has_credentials = at > 0;
        authority = authority.substr(at + 1);
    }
    const bool socks = scheme.starts_with("socks");
    const std::uint16_t default_port = socks ? 1080 : scheme == "https" ? 443 : 80;
    const auto endpoint = parse_proxy_endpoint(authority, default_port);
    if (!endpoint) {
        return std::nullopt;
    }
    ProxyConfig config;
    config.source = "environment";
    config.servers.push_back(ProxyServer{
        .scheme = socks ? "socks" : "all",
        .host = endpoint->first,
        .port = endpoint->second,
        .kind = socks ? ProxyKind::socks : ProxyKind::http,
    });
    if (const auto bypass = first_env_var({"NO_PROXY", "no_proxy"}, read)) {
        config.bypass = parse_proxy_list(*bypass);
    }
    config.has_credentials = has_credentials;
    return config;
}

bool environment_names_proxy(const EnvironmentReader& read)
{
    return first_env_var({"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"}, read)
        .has_value();
}

} // namespace vessa::diagnosis
