#include "core/ntp/ntp_check.hpp"

#include <algorithm>
#include <cmath>
#include <compare>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/common/address.hpp"
#include "core/common/utf8.hpp"
#include "core/net/source_address.hpp"
#include "core/resolve/resolve_host.hpp"
#include "core/runtime/blocking.hpp"
#include "core/runtime/run_all.hpp"
#include "core/runtime/time_limit.hpp"

namespace vessa::ntp {

namespace {

using boost::asio::ip::udp;

// A datagram longer than this is cut; a reply is 48 bytes, extension fields are not read.
constexpr std::size_t kReceiveBuffer = 128;

double to_ms(UnixNanos nanos)
{
    return static_cast<double>(nanos) / 1'000'000.0;
}

// Trimmed of white space, then of every leading "[" and trailing "]".
std::string server_host(const std::string& server)
{
    std::string_view text = trim_unicode_space(server);
    while (!text.empty() && text.front() == '[') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ']') {
        text.remove_suffix(1);
    }
    return std::string(text);
}

// An address literal as it is; a name through the system resolver, first IPv4 else first address.
boost::asio::awaitable<std::optional<IpAddress>> server_address(const std::string& host,
                                                               std::chrono::steady_clock::duration limit)
{
    if (const auto literal = parse_ip(host)) {
        co_return literal;
    }
    auto lookup = [host] { return system_lookup(host); };
    const auto answer = co_await run_blocking_with_limit(limit, std::move(lookup));
    if (!answer || !*answer || (*answer)->empty()) {
        co_return std::nullopt;
    }
    const auto& addresses = **answer;
    const auto v4 = std::ranges::find_if(addresses, [](const IpAddress& a) { return a.is_v4(); });
    co_return v4 != addresses.end() ? *v4 : addresses.front();
}

struct Received {
    boost::system::error_code error;
    std::size_t size = 0;
};

boost::asio::awaitable<Received> receive_one(udp::socket& socket, std::array<std::uint8_t, kReceiveBuffer>& buffer)
{
    auto [error, size] = co_await socket.async_receive(boost::asio::buffer(buffer),
                                                       boost::asio::as_tuple(boost::asio::use_awaitable));
    co_return Received{error, size};
}

NtpResult failed(NtpResult result, std::string error)
{
    result.error = std::move(error);
    return result;
}

// A socket failure towards the server, in the user's words.
NtpResult failed_io(NtpResult result, const boost::system::error_code& error, std::uint16_t port)
{
    const std::string address = result.address.value_or(result.server);
    if (error == boost::asio::error::connection_refused) {
        result.error_detail = "nothing answers on port " + std::to_string(port) + " of " + address;
    } else if (error == boost::asio::error::network_unreachable) {
        result.error_detail = "no route to " + address;
    } else if (error == boost::asio::error::host_unreachable) {
        result.error_detail = address + " cannot be reached";
    } else {
        result.error_detail = error.message() + " (" + address + ")";
    }
    return failed(std::move(result), "io");
}

} // namespace

json::Json NtpResult::to_json() const
{
    json::Json object = json::Json::object();
    object["server"] = server;
    json::put_nullable(object, "address", address);
    json::put_nullable(object, "error", error);
    json::put_nullable(object, "offsetMs", offset_ms);
    json::put_nullable(object, "delayMs", delay_ms);
    json::put_nullable(object, "stratum", stratum);
    json::put_nullable(object, "refId", ref_id);
    if (error_detail) {
        object["errorDetail"] = *error_detail;
    }
    return object;
}

json::Json NtpVerdict::to_json() const
{
    json::Json object = json::Json::object();
    object["kind"] = kind;
    json::put_nullable(object, "offsetMs", offset_ms);
    object["answered"] = answered;
    return object;
}

json::Json NtpReport::to_json() const
{
    json::Json object = json::Json::object();
    json::Json list = json::Json::array();
    for (const auto& result : results) {
        list.push_back(result.to_json());
    }
    object["results"] = std::move(list);
    object["verdict"] = verdict.to_json();
    return object;
}

NtpVerdict ntp_verdict(const std::vector<NtpResult>& results)
{
    std::vector<double> offsets;
    for (const auto& result : results) {
        if (result.offset_ms) {
            offsets.push_back(*result.offset_ms);
        }
    }
    if (offsets.empty()) {
        return NtpVerdict{"no_answer", std::nullopt, 0};
    }
    std::ranges::sort(offsets, [](double a, double b) { return std::strong_order(a, b) < 0; });
    const std::size_t n = offsets.size();
    const double middle = n % 2 == 1 ? offsets[n / 2] : (offsets[n / 2 - 1] + offsets[n / 2]) / 2.0;
    const double size = std::fabs(middle);
    const char* kind = size < 1'000.0 ? "ok" : size < 60'000.0 ? "drift" : "off";
    return NtpVerdict{kind, middle, n};
}

UnixNanos system_wall_clock()
{
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
}

boost::asio::awaitable<NtpResult> ntp_query(std::string server, NtpQueryOptions options)
{
    if (!options.wall_clock) {
        options.wall_clock = system_wall_clock;
    }
    NtpResult result;
    result.server = server;
    const auto address = co_await server_address(server_host(server), options.lookup_limit);
    if (!address) {
        co_return failed(std::move(result), "resolve_failed");
    }
    result.address = address->to_string();

    const auto executor = co_await boost::asio::this_coro::executor;
    udp::socket socket(executor);
    boost::system::error_code error;
    const udp::endpoint local = net::local_address_for(*address);
    socket.open(local.protocol(), error);
    if (!error) {
        socket.bind(local, error);
    }
    if (!error) {
        socket.connect(udp::endpoint(*address, options.port), error);
    }
    if (error) {
        co_return failed_io(std::move(result), error, options.port);
    }

    std::string pending = "timeout";
    std::array<std::uint8_t, kReceiveBuffer> buffer{};
    for (int attempt = 0; attempt < 2; ++attempt) {
        const UnixNanos sent = options.wall_clock();
        const auto sent_at = std::chrono::steady_clock::now();
        const std::uint64_t transmit = unix_to_ntp_timestamp(sent);
        const auto request = build_request(transmit);
        socket.send(boost::asio::buffer(request), 0, error);
        if (error) {
            co_return failed_io(std::move(result), error, options.port);
        }
        const auto deadline = sent_at + options.attempt_wait;
        while (true) {
            const auto left = deadline - std::chrono::steady_clock::now();
            if (left <= std::chrono::steady_clock::duration::zero()) {
                break;
            }
            const auto received = co_await with_time_limit(left, receive_one(socket, buffer));
            if (!received) {
                break;
            }
            if (received->error) {
                co_return failed_io(std::move(result), received->error, options.port);
            }
            const auto elapsed = std::chrono::steady_clock::now() - sent_at;
            const UnixNanos arrived = sent + std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
            auto meaning = read_answer(std::span(buffer.data(), received->size), transmit, sent, arrived);
            if (std::holds_alternative<Ignored>(meaning)) {
                pending = "bad_response";
                continue;
            }
            if (auto* kiss = std::get_if<KissOfDeath>(&meaning)) {
                result.ref_id = std::move(kiss->ref_id);
                co_return failed(std::move(result), "kiss");
            }
            if (auto* unsynchronised = std::get_if<Unsynchronised>(&meaning)) {
                result.ref_id = std::move(unsynchronised->ref_id);
                co_return failed(std::move(result), "unsynchronised");
            }
            auto& measured = std::get<Measured>(meaning);
            result.offset_ms = to_ms(measured.offset);
            result.delay_ms = to_ms(measured.delay);
            result.stratum = measured.stratum;
            result.ref_id = std::move(measured.ref_id);
            co_return result;
        }
    }
    co_return failed(std::move(result), std::move(pending));
}

boost::asio::awaitable<NtpReport> ntp_check(std::vector<std::string> servers, NtpQueryOptions options)
{
    std::vector<boost::asio::awaitable<NtpResult>> queries;
    queries.reserve(servers.size());
    for (auto& server : servers) {
        queries.push_back(ntp_query(std::move(server), options));
    }
    NtpReport report;
    report.results = co_await run_all(std::move(queries));
    report.verdict = ntp_verdict(report.results);
    co_return report;
}

boost::asio::awaitable<NtpReport> tool_ntp_check(std::vector<std::string> servers)
{
    return ntp_check(std::move(servers), NtpQueryOptions{});
}

} // namespace vessa::ntp
