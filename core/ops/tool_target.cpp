#include "core/ops/tool_target.hpp"

#include "core/resolve/resolve_host.hpp"

namespace vessa {

boost::asio::awaitable<Result<IpAddress>> resolve_tool_target(state::EngineState& state, std::string host, MonotonicNow now)
{
    auto address = co_await resolve_host(state.resolve_cache, host, std::move(now));
    if (!address) {
        co_return std::unexpected(VessaError::cannot_resolve(std::move(host)));
    }
    co_return *address;
}

} // namespace vessa
