#include "core/lanscan/lan_network.hpp"

#include <exception>

#include "core/common/address_text.hpp"
#include "core/runtime/blocking.hpp"
#include "platform/net/adapter_reader.hpp"

namespace vessa::lanscan {

std::optional<ScanRequest> lan_network_from(const net::AdapterSnapshot& snapshot)
{
    const net::Adapter* adapter = snapshot.default_one();
    if (adapter == nullptr || adapter->ipv4.empty()) {
        return std::nullopt;
    }
    const auto& first = adapter->ipv4.front();
    return ScanRequest{
        .local_ip = address_text(first.address),
        .prefix = first.prefix_length,
        .gateway = adapter->gateway ? address_text(*adapter->gateway) : std::string(),
        .dns = {},
    };
}

std::optional<ScanRequest> lan_network_task()
{
    auto snapshot = platform::read_adapter_snapshot();
    if (!snapshot) {
        return std::nullopt;
    }
    return lan_network_from(*snapshot);
}

boost::asio::awaitable<json::Json> tool_lan_network()
{
    std::optional<ScanRequest> request;
    try {
        request = co_await run_blocking(&lan_network_task);
    } catch (const std::exception&) {
        request.reset();
    }
    co_return request ? json::Json(*request) : json::Json(nullptr);
}

} // namespace vessa::lanscan
