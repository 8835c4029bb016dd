#include "core/censorship/shared_resolvers.hpp"

#include "core/net/current_interface.hpp"
#include "core/resolvers/resolver_test_set.hpp"
#include "core/runtime/blocking.hpp"

namespace vessa::censorship {

boost::asio::awaitable<std::vector<resolvers::DnsServer>> site_check_resolvers()
{
    auto read = [] {
        const auto servers = resolvers::system_dns_servers();
        const auto gateway = resolvers::router_address(net::current_network_interface());
        return resolvers::resolver_test_set(servers, gateway);
    };
    auto list = co_await run_blocking(std::move(read));
    co_return list;
}

} // namespace vessa::censorship
