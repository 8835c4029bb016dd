#include "core/pathreport/page_probe.hpp"

#include <utility>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>

#include "core/common/clock.hpp"
#include "core/runtime/run_all.hpp"

namespace vessa::pathreport {
namespace {

double ms_since(Instant start)
{
    return std::chrono::duration<double, std::milli>(MonotonicClock::now() - start).count();
}

} // namespace

boost::asio::awaitable<PortProbe> probe_port(Ipv4Address address, std::uint16_t port,
                                             std::chrono::milliseconds timeout)
{
    using namespace boost::asio::experimental::awaitable_operators;
    const auto executor = co_await boost::asio::this_coro::executor;
    boost::asio::ip::tcp::socket socket(executor);
    boost::asio::steady_timer timer(executor, timeout);
    const auto token = boost::asio::as_tuple(boost::asio::use_awaitable);

    const auto start = MonotonicClock::now();
    auto first = co_await (socket.async_connect({address, port}, token) || timer.async_wait(token));
    PortProbe probe{.rtt_ms = std::nullopt, .state = "error", .port = port};
    if (first.index() == 1) {
        probe.state = "filtered";
        co_return probe;
    }
    const auto [error] = std::get<0>(first);
    if (!error) {
        probe.rtt_ms = ms_since(start);
        probe.state = "open";
        boost::system::error_code ignored;
        socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
    } else if (error == boost::asio::error::connection_refused) {
        probe.rtt_ms = ms_since(start);
        probe.state = "closed";
    }
    co_return probe;
}

boost::asio::awaitable<PageInfo> probe_page(const std::optional<RouterPageClient>& client, Ipv4Address address)
{
    std::vector<boost::asio::awaitable<PortProbe>> probes;
    probes.push_back(probe_port(address, 80, kPageProbePortTimeout));
    probes.push_back(probe_port(address, 443, kPageProbePortTimeout));
    const auto ports = co_await run_all(std::move(probes));
    const bool http_open = ports[0].state == "open";
    const bool https_open = ports[1].state == "open";
    if (!http_open && !https_open) {
        co_return PageInfo{};
    }
    if (!client) {
        co_return PageInfo{.title = std::nullopt, .bytes = 0, .web = true};
    }
    const std::uint16_t port = http_open ? 80 : 443;
    const FetchedPage page = co_await fetch_router_page(*client, address, port, !http_open);
    co_return PageInfo{.title = page.title, .bytes = page.bytes, .web = true};
}

bool same_page(const PageInfo& hop, const PageInfo& router)
{
    if (!hop.web || !router.web || !hop.title || router.title != hop.title) {
        return false;
    }
    const auto difference = hop.bytes > router.bytes ? hop.bytes - router.bytes : router.bytes - hop.bytes;
    return difference <= kSamePageByteSlack;
}

} // namespace vessa::pathreport
