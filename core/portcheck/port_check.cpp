#include "core/portcheck/port_check.hpp"

#include <algorithm>

#include "core/common/address_text.hpp"
#include "core/common/clock.hpp"
#include "core/common/utf8.hpp"
#include "core/net/tcp_connect.hpp"
#include "core/ops/tool_target.hpp"
#include "core/runtime/run_all.hpp"
#include "core/state/engine_state.hpp"
#include "core/toolruns/save_tool_run.hpp"

namespace vessa::portcheck {
namespace {

boost::asio::awaitable<PortCheckResult> check_one(IpAddress address, std::uint16_t port)
{
    const boost::asio::ip::tcp::endpoint endpoint(address, port);
    auto outcome = co_await net::connect_tcp(endpoint, kConnectLimit);
    PortCheckResult result{port, false, std::nullopt};
    if (outcome.state == net::ConnectState::connected) {
        result.open = true;
        result.rttMs = outcome.elapsed_ms;
        boost::system::error_code ignored;
        outcome.socket->close(ignored);
    }
    co_return result;
}

} // namespace

json::Decoded<CheckedPort> CheckedPort::from_json(const json::Json& value)
{
    auto number = json::decode<std::uint16_t>(value);
    if (!number) {
        return std::unexpected(std::move(number.error()));
    }
    if (*number == 0) {
        return std::unexpected(json::invalid_value(value, "a port from 1 to 65535"));
    }
    return CheckedPort{*number};
}

json::Json PortCheckResult::to_json() const
{
    json::Json out = json::Json::object();
    out["port"] = port;
    out["open"] = open;
    if (rttMs) {
        out["rttMs"] = *rttMs;
    }
    return out;
}

boost::asio::awaitable<std::vector<PortCheckResult>> check_ports(IpAddress address, std::vector<std::uint16_t> ports)
{
    std::vector<boost::asio::awaitable<PortCheckResult>> attempts;
    attempts.reserve(ports.size());
    for (const std::uint16_t port : ports) {
        attempts.push_back(check_one(address, port));
    }
    auto results = co_await run_all(std::move(attempts));
    std::ranges::stable_sort(results, {}, &PortCheckResult::port);
    co_return results;
}

boost::asio::awaitable<Result<json::Json>> tools_port_check(std::shared_ptr<state::EngineState> state,
    std::string host, std::vector<CheckedPort> ports)
{
    if (ports.empty()) {
        co_return std::unexpected(VessaError::no_ports());
    }
    if (ports.size() > kMaxCheckedPorts) {
        co_return std::unexpected(VessaError::too_many_ports(kMaxCheckedPorts));
    }
    // Spaces pasted around a host are not part of it; the history keeps the text as it was sent.
    const auto address = co_await resolve_tool_target(*state, std::string(trim_unicode_space(host)));
    if (!address) {
        co_return std::unexpected(address.error());
    }
    const std::uint64_t started = now_unix_ms();
    std::vector<std::uint16_t> numbers;
    numbers.reserve(ports.size());
    for (const auto& port : ports) {
        numbers.push_back(port.number);
    }
    const auto results = co_await check_ports(*address, std::move(numbers));
    const std::uint64_t finished = now_unix_ms();

    json::Json list = json::Json::array();
    for (const auto& result : results) {
        list.push_back(result.to_json());
    }
    if (state->history_db) {
        const ToolRunRow row{"portCheck", host, address_text(*address), started, finished, false};
        json::Json summary = json::Json::object();
        summary["results"] = list;
        (void)save_tool_run(*state->history_db, row, json::sorted(summary));
    }
    co_return list;
}

} // namespace vessa::portcheck
