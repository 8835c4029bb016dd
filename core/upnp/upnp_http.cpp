#include "core/upnp/upnp_http.hpp"

#include <algorithm>
#include <array>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include "core/common/address.hpp"
#include "core/common/utf8.hpp"

namespace vessa::upnp {

namespace beast = boost::beast;
namespace http = boost::beast::http;

struct HttpResponse::Connection {
    explicit Connection(const boost::asio::any_io_executor& executor) : stream(executor) {}

    beast::tcp_stream stream;
    beast::flat_buffer buffer;
    http::response_parser<http::buffer_body> parser;
    std::chrono::steady_clock::time_point deadline;
};

HttpResponse::HttpResponse(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}
HttpResponse::HttpResponse(HttpResponse&&) noexcept = default;
HttpResponse& HttpResponse::operator=(HttpResponse&&) noexcept = default;
HttpResponse::~HttpResponse() = default;

unsigned HttpResponse::status() const
{
    return connection_->parser.get().result_int();
}

namespace {

constexpr auto kHttpAsTuple = boost::asio::as_tuple(boost::asio::use_awaitable);

// What a header value may hold: visible ASCII, space and tab. Anything else (CR and LF above all,
// which would let a device's text add headers of its own) refuses the request.
bool acceptable_header_value(std::string_view value)
{
    return std::ranges::all_of(value, [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
}

bool acceptable_target(std::string_view target)
{
    return !target.empty() && std::ranges::all_of(target, [](char c) { return c > 0x20 && c <= 0x7E; });
}

std::optional<boost::asio::ip::tcp::endpoint> endpoint_of(const ParsedUrl& url)
{
    std::string_view host = url.host;
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    const auto address = parse_ip(host);
    if (!address) {
        return std::nullopt;
    }
    return boost::asio::ip::tcp::endpoint(*address, url.port);
}

std::string host_header(const ParsedUrl& url)
{
    const std::uint16_t default_port = url.scheme == "https" ? 443 : 80;
    return url.port == default_port ? url.host : url.host + ":" + std::to_string(url.port);
}

} // namespace

std::optional<UpnpHttpClient> upnp_http_client()
{
    return UpnpHttpClient{};
}

boost::asio::awaitable<std::expected<HttpResponse, HttpFailure>> http_send(const UpnpHttpClient& client,
                                                                           HttpRequest request)
{
    const auto endpoint = endpoint_of(request.url);
    if (!endpoint || request.url.scheme != "http" || !acceptable_target(request.url.target)) {
        co_return std::unexpected(HttpFailure::rejected_request);
    }
    http::request<http::string_body> message(
        request.method == HttpMethod::post ? http::verb::post : http::verb::get, request.url.target, 11);
    message.set(http::field::host, host_header(request.url));
    message.set(http::field::user_agent, client.user_agent);
    for (const auto& [name, value] : request.headers) {
        if (!acceptable_header_value(value)) {
            co_return std::unexpected(HttpFailure::rejected_request);
        }
        message.set(name, value);
    }
    if (request.method == HttpMethod::post) {
        message.body() = std::move(request.body);
        message.prepare_payload();
    }

    const auto start = std::chrono::steady_clock::now();
    auto connection = std::make_unique<HttpResponse::Connection>(co_await boost::asio::this_coro::executor);
    connection->deadline = start + client.request_timeout;
    // The body is capped by read_body_limited as it arrives; the parser's own limit would only
    // turn an oversized body into a read error.
    connection->parser.body_limit(boost::none);

    auto& stream = connection->stream;
    stream.expires_at(std::min(start + client.connect_timeout, connection->deadline));
    if (auto [error] = co_await stream.async_connect(*endpoint, kHttpAsTuple); error) {
        co_return std::unexpected(HttpFailure::transport);
    }
    stream.expires_at(connection->deadline);
    if (auto [error, sent] = co_await http::async_write(stream, message, kHttpAsTuple); error) {
        co_return std::unexpected(HttpFailure::transport);
    }
    if (auto [error, read] = co_await http::async_read_header(stream, connection->buffer, connection->parser, kHttpAsTuple);
        error) {
        co_return std::unexpected(HttpFailure::transport);
    }
    co_return HttpResponse(std::move(connection));
}

boost::asio::awaitable<std::optional<std::string>> read_body_limited(HttpResponse& response)
{
    auto& connection = response.connection();
    auto& parser = connection.parser;
    std::string raw;
    std::array<char, 16'384> chunk{};
    while (!parser.is_done()) {
        parser.get().body().data = chunk.data();
        parser.get().body().size = chunk.size();
        auto [error, read] = co_await http::async_read(connection.stream, connection.buffer, parser, kHttpAsTuple);
        raw.append(chunk.data(), chunk.size() - parser.get().body().size);
        if (raw.size() > kMaxBodyBytes) {
            co_return std::nullopt;
        }
        if (error && error != http::error::need_buffer) {
            break;
        }
    }
    co_return utf8_lossy(raw);
}

} // namespace vessa::upnp
