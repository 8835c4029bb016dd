#include "platform/net/resolv_conf.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include <boost/asio/ip/address.hpp>

namespace vessa::platform {

namespace {

// Far above any real resolv.conf; a larger file is read only this far.
constexpr std::size_t kMaxFileBytes = 1 << 20;

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

std::optional<IpAddress> parse_server(std::string_view token)
{
    if (token.find('%') == std::string_view::npos) {
        return parse_ip(token);
    }
    // Asio turns a zone name into the interface's index and refuses an unknown one.
    boost::system::error_code error;
    auto address = boost::asio::ip::make_address(std::string(token), error);
    if (error || !address.is_v6()) {
        return std::nullopt;
    }
    return address;
}

std::expected<std::string, std::string> read_text(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::unexpected(path.string() + ": " + std::strerror(errno));
    }
    std::string text(kMaxFileBytes, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (file.bad()) {
        return std::unexpected(path.string() + ": read error");
    }
    text.resize(static_cast<std::size_t>(file.gcount()));
    return text;
}

} // namespace

std::vector<IpAddress> parse_resolv_conf(std::string_view text)
{
    constexpr std::string_view keyword = "nameserver";
    std::vector<IpAddress> servers;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.starts_with(keyword) || line.size() == keyword.size() || !is_blank(line[keyword.size()])) {
            continue;
        }
        line.remove_prefix(keyword.size());
        while (!line.empty() && is_blank(line.front())) {
            line.remove_prefix(1);
        }
        std::size_t length = 0;
        while (length < line.size() && !is_blank(line[length]) && line[length] != '\r') {
            ++length;
        }
        if (auto server = parse_server(line.substr(0, length))) {
            servers.push_back(*server);
        }
    }
    return servers;
}

bool is_resolved_stub(const IpAddress& address)
{
    return address == IpAddress(Ipv4Address({127, 0, 0, 53})) || address == IpAddress(Ipv4Address({127, 0, 0, 54}));
}

std::expected<std::vector<IpAddress>, std::string> read_system_name_servers(const ResolverConfigFiles& files)
{
    auto text = read_text(files.resolv_conf);
    if (!text) {
        return std::unexpected(text.error());
    }
    const auto configured = parse_resolv_conf(*text);
    if (std::ranges::none_of(configured, is_resolved_stub)) {
        return configured;
    }
    std::vector<IpAddress> upstream;
    if (auto upstream_text = read_text(files.resolved_upstream)) {
        upstream = parse_resolv_conf(*upstream_text);
    }
    // Without an upstream list the stub itself is the machine's resolver, so it stays.
    std::erase_if(upstream, is_resolved_stub);
    if (upstream.empty()) {
        return configured;
    }
    std::vector<IpAddress> servers;
    for (const auto& server : configured) {
        if (is_resolved_stub(server)) {
            servers.insert(servers.end(), upstream.begin(), upstream.end());
        } else {
            servers.push_back(server);
        }
    }
    return servers;
}

} // namespace vessa::platform
