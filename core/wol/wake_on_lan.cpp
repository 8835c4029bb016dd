#include "core/wol/wake_on_lan.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/socket_base.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/common/utf8.hpp"
#include "core/json/record_reader.hpp"
#include "core/net/source_address.hpp"

namespace vessa::wol {
namespace {

namespace asio = boost::asio;

std::optional<std::uint8_t> hex_digit(char c)
{
    if (c >= '0' && c <= '9') {
        return static_cast<std::uint8_t>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<std::uint8_t>(c - 'a' + 10);
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<std::uint8_t>(c - 'A' + 10);
    }
    return std::nullopt;
}

json::Json failure(std::string code, std::optional<std::string> detail = std::nullopt)
{
    WolResult result;
    result.error = std::move(code);
    result.detail = std::move(detail);
    return result.to_json();
}

} // namespace

json::Decoded<WolRequest> WolRequest::from_json(const json::Json& value)
{
    static constexpr std::string_view kFields[] = {"mac", "broadcast", "port", "secureOn"};
    auto reader = json::RecordReader::open(value, "struct WolRequest", kFields);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    WolRequest request;
    auto mac = reader->required<std::string>("mac");
    if (!mac) {
        return std::unexpected(mac.error());
    }
    request.mac = std::move(*mac);
    if (auto error = reader->read_or("broadcast", request.broadcast)) {
        return std::unexpected(*error);
    }
    if (auto error = reader->read_or("port", request.port)) {
        return std::unexpected(*error);
    }
    if (auto error = reader->read_or("secureOn", request.secureOn)) {
        return std::unexpected(*error);
    }
    return request;
}

json::Json WolResult::to_json() const
{
    json::Json out = json::Json::object();
    out["error"] = error ? json::Json(*error) : json::Json(nullptr);
    out["detail"] = detail ? json::Json(*detail) : json::Json(nullptr);
    out["sentTo"] = sentTo ? json::Json(*sentTo) : json::Json(nullptr);
    out["bytes"] = bytes;
    return out;
}

std::optional<MacAddress> parse_mac(std::string_view text)
{
    std::string digits;
    for (const char c : text) {
        if (c == ' ' || c == '-' || c == '.' || c == ':') {
            continue;
        }
        if (!hex_digit(c) || digits.size() == 12) {
            return std::nullopt;
        }
        digits.push_back(c);
    }
    if (digits.size() != 12) {
        return std::nullopt;
    }
    MacAddress mac{};
    for (std::size_t i = 0; i < mac.size(); ++i) {
        mac[i] = static_cast<std::uint8_t>(*hex_digit(digits[2 * i]) << 4 | *hex_digit(digits[2 * i + 1]));
    }
    return mac;
}

std::vector<std::uint8_t> magic_packet(const MacAddress& mac, const std::optional<MacAddress>& secure_on)
{
    std::vector<std::uint8_t> packet(6, 0xFF);
    packet.reserve(108);
    for (int i = 0; i < 16; ++i) {
        packet.insert(packet.end(), mac.begin(), mac.end());
    }
    if (secure_on) {
        packet.insert(packet.end(), secure_on->begin(), secure_on->end());
    }
    return packet;
}

asio::awaitable<json::Json> tool_wol_send(WolRequest request)
{
    const auto mac = parse_mac(request.mac);
    if (!mac) {
        co_return failure("bad_mac");
    }
    std::optional<MacAddress> secure_on;
    if (request.secureOn && !trim_unicode_space(*request.secureOn).empty()) {
        secure_on = parse_mac(trim_unicode_space(*request.secureOn));
        if (!secure_on) {
            co_return failure("bad_secure_on");
        }
    }
    Ipv4Address destination = asio::ip::address_v4::broadcast();
    if (request.broadcast && !trim_unicode_space(*request.broadcast).empty()) {
        boost::system::error_code error;
        destination = asio::ip::make_address_v4(std::string(trim_unicode_space(*request.broadcast)), error);
        if (error) {
            co_return failure("bad_broadcast");
        }
    }
    const std::uint16_t port = request.port && *request.port != 0 ? *request.port : kDefaultPort;
    const auto packet = magic_packet(*mac, secure_on);

    asio::ip::udp::socket socket(co_await asio::this_coro::executor);
    boost::system::error_code error;
    const auto local = net::local_address_for(IpAddress(destination));
    socket.open(local.protocol(), error);
    if (!error) {
        socket.bind(local, error);
    }
    if (!error) {
        socket.set_option(asio::socket_base::broadcast(true), error);
    }
    if (error) {
        co_return failure("send_failed", error.message());
    }
    const asio::ip::udp::endpoint target(destination, port);
    const auto [send_error, sent] =
        co_await socket.async_send_to(asio::buffer(packet), target, asio::as_tuple(asio::use_awaitable));
    if (send_error) {
        co_return failure("send_failed", send_error.message());
    }
    WolResult result;
    result.sentTo = destination.to_string() + ":" + std::to_string(port);
    result.bytes = sent;
    co_return result.to_json();
}

} // namespace vessa::wol
