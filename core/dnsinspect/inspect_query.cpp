#include "core/dnsinspect/inspect_query.hpp"

#include <algorithm>

#include "platform/base/random.hpp"
#include "core/common/unicode_case.hpp"
#include "core/common/utf8.hpp"
#include "core/dnsinspect/doh_client.hpp"
#include "core/dnsinspect/exchange.hpp"
#include "core/dnsinspect/message_codec.hpp"

namespace vessa::dnsinspect {

namespace {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kDefaultLimit{4'000};
constexpr std::chrono::milliseconds kShortestLimit{300};
constexpr std::chrono::milliseconds kLongestLimit{30'000};
// A truncation retry always gets at least this long, however little of the limit is left.
constexpr std::chrono::milliseconds kShortestRetry{500};

bool truncated(const std::vector<std::uint8_t>& answer)
{
    return answer.size() >= 4 && (answer[2] & 0x02) != 0;
}

} // namespace

std::chrono::milliseconds inspect_time_limit(const std::optional<std::uint64_t>& timeout_ms)
{
    if (!timeout_ms) {
        return kDefaultLimit;
    }
    const auto clamped = std::clamp<std::uint64_t>(*timeout_ms, kShortestLimit.count(), kLongestLimit.count());
    return std::chrono::milliseconds(clamped);
}

InspectResult inspection_error_result(const InspectQuery& query, std::string query_name, std::string error,
    std::optional<std::string> detail)
{
    InspectResult result;
    result.label = query.label;
    result.server = query.server;
    result.transport = query.transport;
    result.query_name = std::move(query_name);
    result.record_type = to_upper_unicode(utf8_lossy(query.record_type));
    result.error = std::move(error);
    result.detail = std::move(detail);
    return result;
}

asio::awaitable<InspectResult> inspect_query(InspectQuery query, InspectPorts ports)
{
    const auto type = record_type_from_name(query.record_type);
    if (!type) {
        co_return inspection_error_result(query, query.name, "bad_name", "record type " + query.record_type);
    }
    std::string query_name = query_name_for(query.name, *type);
    auto parsed_name = parse_query_name(query_name);
    if (!parsed_name) {
        co_return inspection_error_result(query, std::move(query_name), "bad_name", parsed_name.error());
    }
    const auto address = server_address(query.server);
    if (!address && query.transport != Transport::doh) {
        co_return inspection_error_result(query, std::move(query_name), "bad_server", std::nullopt);
    }
    const auto limit = inspect_time_limit(query.timeout_ms);
    const std::uint16_t id = query.transport == Transport::doh ? 0 : random_u16();
    auto message = build_dns_query(id, parsed_name->get(), *type, query.rd, query.dnssec);
    if (!message) {
        co_return inspection_error_result(query, std::move(query_name), "bad_name", message.error());
    }

    const auto started = Clock::now();
    Answer answer;
    Transport delivered = query.transport;
    bool retried_tcp = false;
    switch (query.transport) {
    case Transport::udp:
        answer = co_await udp_query(asio::ip::udp::endpoint(*address, ports.dns), *message, id, limit);
        if (answer && truncated(*answer)) {
            const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
            const auto rest = std::max(limit - spent, kShortestRetry);
            auto retry = co_await tcp_query_with_timeout(rest, asio::ip::tcp::endpoint(*address, ports.dns), *message);
            answer = std::move(retry);
            if (answer) {
                delivered = Transport::tcp;
                retried_tcp = true;
            }
        }
        break;
    case Transport::tcp:
        answer = co_await tcp_query_with_timeout(limit, asio::ip::tcp::endpoint(*address, ports.dns), *message);
        break;
    case Transport::dot:
        answer = co_await dot_query(limit, asio::ip::tcp::endpoint(*address, ports.dot), *message);
        break;
    case Transport::doh: {
        // Named first: g++ 12 frees temporaries made inside a co_await expression wrongly.
        std::string url = doh_url_for_server(query.server);
        std::vector<std::uint8_t> body = *message;
        answer = co_await doh_query(std::move(url), std::move(body), limit);
        break;
    }
    }
    const double query_ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();

    if (!answer) {
        co_return inspection_error_result(query, std::move(query_name), answer.error().code, answer.error().detail);
    }
    auto fields = parse_dns_response(*answer, query.transport != Transport::doh, id);
    if (!fields) {
        co_return inspection_error_result(query, std::move(query_name), "bad_response", fields.error());
    }
    InspectResult result;
    result.label = query.label;
    result.server = query.server;
    result.transport = delivered;
    result.query_name = std::move(query_name);
    result.record_type = std::string(type->mnemonic);
    result.rcode = std::move(fields->rcode);
    result.rcode_code = fields->rcode_code;
    result.flags = fields->flags;
    result.answers = std::move(fields->answers);
    result.authority = std::move(fields->authority);
    result.additional = std::move(fields->additional);
    result.edns = fields->edns;
    result.size_bytes = fields->size_bytes;
    result.query_ms = query_ms;
    result.retried_tcp = retried_tcp;
    co_return result;
}

asio::awaitable<InspectResult> tool_dns_inspect(InspectQuery query)
{
    // A statement of its own: g++ 12 destroys a by-value default argument twice inside co_await.
    auto inspect = inspect_query(std::move(query));
    auto result = co_await std::move(inspect);
    co_return result;
}

} // namespace vessa::dnsinspect
