#include "core/proxy/check_proxy.hpp"

#include <algorithm>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "core/common/ascii_text.hpp"
#include "core/common/clock.hpp"
#include "core/common/utf8.hpp"
#include "core/resolve/resolve_host.hpp"
#include "core/runtime/blocking.hpp"
#include "core/runtime/time_limit.hpp"

namespace vessa::proxy {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

constexpr std::size_t kReadPiece = 1024;
constexpr std::chrono::seconds kLookupLimit{5};

using Handshake = std::expected<void, ProxyOutcome>;

asio::awaitable<Handshake> http_connect(tcp::socket& socket, const std::string& host, std::uint16_t port)
{
    const auto token = asio::as_tuple(asio::use_awaitable);
    const std::string authority = host + ":" + std::to_string(port);
    const std::string request = "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority +
                                "\r\nProxy-Connection: keep-alive\r\nUser-Agent: Vessa\r\n\r\n";
    auto [write_error, written] = co_await asio::async_write(socket, asio::buffer(request), token);
    if (write_error) {
        co_return std::unexpected(ProxyOutcome::proxy_refused);
    }
    std::vector<std::uint8_t> answer;
    answer.reserve(512);
    std::uint8_t piece[kReadPiece];
    while (true) {
        auto [read_error, size] = co_await socket.async_read_some(asio::buffer(piece), token);
        if (read_error || size == 0) {
            co_return std::unexpected(ProxyOutcome::proxy_refused);
        }
        // The blank line may straddle two reads, so the search runs over everything read.
        const std::size_t search_from = answer.size() >= 3 ? answer.size() - 3 : 0;
        answer.insert(answer.end(), piece, piece + size);
        static constexpr std::uint8_t kEnd[] = {'\r', '\n', '\r', '\n'};
        const auto end = std::search(answer.begin() + static_cast<std::ptrdiff_t>(search_from), answer.end(),
            std::begin(kEnd), std::end(kEnd));
        if (end != answer.end()) {
            // A head that ends past the limit is refused like one that never ends.
            if (static_cast<std::size_t>(end - answer.begin()) + 4 > kLargestConnectAnswer) {
                co_return std::unexpected(ProxyOutcome::proxy_refused);
            }
            const auto status = parse_status_line(answer);
            if (status && *status >= 200 && *status <= 299) {
                co_return Handshake{};
            }
            co_return std::unexpected(status == 407 ? ProxyOutcome::proxy_auth_required : ProxyOutcome::proxy_refused);
        }
        if (answer.size() > kLargestConnectAnswer) {
            co_return std::unexpected(ProxyOutcome::proxy_refused);
        }
    }
}

asio::awaitable<bool> read_exactly(tcp::socket& socket, std::uint8_t* into, std::size_t count)
{
    auto [error, size] = co_await asio::async_read(socket, asio::buffer(into, count), asio::as_tuple(asio::use_awaitable));
    co_return !error && size == count;
}

asio::awaitable<Handshake> socks5_connect(tcp::socket& socket, const std::string& host, std::uint16_t port)
{
    const auto token = asio::as_tuple(asio::use_awaitable);
    static constexpr std::uint8_t kGreeting[] = {0x05, 0x01, 0x00};
    if (auto [error, written] = co_await asio::async_write(socket, asio::buffer(kGreeting), token); error) {
        co_return std::unexpected(ProxyOutcome::proxy_refused);
    }
    std::uint8_t choice[2];
    if (!co_await read_exactly(socket, choice, 2) || choice[0] != 0x05) {
        co_return std::unexpected(ProxyOutcome::proxy_refused);
    }
    if (choice[1] == 0x02) {
        co_return std::unexpected(ProxyOutcome::proxy_auth_required);
    }
    if (choice[1] != 0x00 || host.size() > 255) {
        co_return std::unexpected(ProxyOutcome::proxy_refused);
    }
    std::vector<std::uint8_t> request{0x05, 0x01, 0x00, 0x03, static_cast<std::uint8_t>(host.size())};
    request.insert(request.end(), host.begin(), host.end());
    request.push_back(static_cast<std::uint8_t>(port >> 8));
    request.push_back(static_cast<std::uint8_t>(port & 0xFF));
    if (auto [error, written] = co_await asio::async_write(socket, asio::buffer(request), token); error) {
        co_return std::unexpected(ProxyOutcome::proxy_refused);
    }
    std::uint8_t reply[4];
    if (!co_await read_exactly(socket, reply, 4) || reply[0] != 0x05 || reply[1] != 0x00) {
        co_return std::unexpected(ProxyOutcome::proxy_refused);
    }
    std::size_t rest = 0;
    switch (reply[3]) {
    case 0x01:
        rest = 6;
        break;
    case 0x04:
        rest = 18;
        break;
    case 0x03: {
        std::uint8_t length = 0;
        if (!co_await read_exactly(socket, &length, 1)) {
            co_return std::unexpected(ProxyOutcome::proxy_refused);
        }
        rest = static_cast<std::size_t>(length) + 2;
        break;
    }
    default:
        co_return std::unexpected(ProxyOutcome::proxy_refused);
    }
    std::vector<std::uint8_t> bound(rest);
    if (!co_await read_exactly(socket, bound.data(), rest)) {
        co_return std::unexpected(ProxyOutcome::proxy_refused);
    }
    co_return Handshake{};
}

asio::awaitable<std::optional<IpAddress>> first_address(std::string host)
{
    if (auto literal = parse_ip(host)) {
        co_return literal;
    }
    auto lookup = [host = std::move(host)] { return system_lookup(host); };
    auto answer = co_await run_blocking_with_limit(kLookupLimit, std::move(lookup));
    if (!answer || !*answer || (*answer)->empty()) {
        co_return std::nullopt;
    }
    co_return (*answer)->front();
}

} // namespace

std::string_view proxy_outcome_text(ProxyOutcome outcome)
{
    switch (outcome) {
    case ProxyOutcome::proxy_ok:
        return "proxy_ok";
    case ProxyOutcome::proxy_unreachable:
        return "proxy_unreachable";
    case ProxyOutcome::proxy_auth_required:
        return "proxy_auth_required";
    case ProxyOutcome::proxy_refused:
        break;
    }
    return "proxy_refused";
}

asio::awaitable<std::expected<Tunnel, ProxyOutcome>> check_proxy(std::chrono::steady_clock::duration timeout,
    ProxyServer proxy, std::string target_host, std::uint16_t target_port)
{
    auto address = co_await first_address(proxy.host);
    if (!address) {
        co_return std::unexpected(ProxyOutcome::proxy_unreachable);
    }
    tcp::socket socket(co_await asio::this_coro::executor);
    auto connected = co_await with_time_limit(timeout,
        socket.async_connect(tcp::endpoint(*address, proxy.port), asio::as_tuple(asio::use_awaitable)));
    if (!connected || std::get<0>(*connected)) {
        co_return std::unexpected(ProxyOutcome::proxy_unreachable);
    }
    boost::system::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    const auto start = MonotonicClock::now();
    auto exchange = proxy.scheme == ProxyScheme::http ? http_connect(socket, target_host, target_port)
                                                      : socks5_connect(socket, target_host, target_port);
    auto handshake = co_await with_time_limit(timeout, std::move(exchange));
    if (!handshake) {
        co_return std::unexpected(ProxyOutcome::proxy_unreachable);
    }
    if (!*handshake) {
        co_return std::unexpected(handshake->error());
    }
    co_return Tunnel{std::move(socket), elapsed_ms(start)};
}

asio::awaitable<LocalPortProbe> probe_local_proxy(std::uint16_t port)
{
    tcp::socket socket(co_await asio::this_coro::executor);
    auto connected = co_await with_time_limit(kLocalProbeLimit,
        socket.async_connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), asio::as_tuple(asio::use_awaitable)));
    const bool open = connected && !std::get<0>(*connected);
    boost::system::error_code ignored;
    socket.close(ignored);
    co_return LocalPortProbe{open, port};
}

std::optional<std::uint16_t> parse_status_line(std::span<const std::uint8_t> bytes)
{
    const auto line_feed = std::find(bytes.begin(), bytes.end(), std::uint8_t{'\n'});
    const std::string_view line(reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(line_feed - bytes.begin()));
    if (!is_valid_utf8(line)) {
        return std::nullopt;
    }
    std::vector<std::string_view> pieces;
    std::size_t at = 0;
    const auto blank = is_ascii_space;
    while (at < line.size()) {
        while (at < line.size() && blank(line[at])) {
            ++at;
        }
        const std::size_t start = at;
        while (at < line.size() && !blank(line[at])) {
            ++at;
        }
        if (at > start) {
            pieces.push_back(line.substr(start, at - start));
        }
    }
    if (pieces.size() < 2 || !pieces[0].starts_with("HTTP/1.") || pieces[1].size() > 5) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (char c : pieces[1]) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

} // namespace vessa::proxy
