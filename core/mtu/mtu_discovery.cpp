#include "core/mtu/mtu_discovery.hpp"

#include <algorithm>
#include <exception>

#include "core/common/address_text.hpp"
#include "core/common/utf8.hpp"
#include "core/resolve/resolve_host.hpp"
#include "core/runtime/blocking.hpp"
#include "core/runtime/runtime.hpp"

namespace vessa::mtu {

std::optional<IpAddress> choose_search_address(const std::vector<IpAddress>& answer)
{
    const auto v4 = std::ranges::find_if(answer, [](const IpAddress& address) { return address.is_v4(); });
    if (v4 != answer.end()) {
        return *v4;
    }
    if (answer.empty()) {
        return std::nullopt;
    }
    return answer.front();
}

boost::asio::awaitable<std::optional<IpAddress>> resolve_search_target(std::string_view host)
{
    const std::string trimmed(trim_unicode_space(host));
    if (auto literal = parse_ip(trimmed)) {
        co_return literal;
    }
    // The system lookup reads a C string: a name with a NUL in it would be looked up cut short.
    if (trimmed.empty() || trimmed.find('\0') != std::string::npos) {
        co_return std::nullopt;
    }
    auto job = [trimmed] { return system_lookup(trimmed); };
    const auto answer = co_await run_blocking(std::move(job));
    if (!answer) {
        co_return std::nullopt;
    }
    co_return choose_search_address(*answer);
}

boost::asio::awaitable<MtuReport> discover_path_mtu(std::string host, MtuSink sink, MtuProbeIo io)
{
    const auto address = co_await resolve_search_target(host);
    if (!address) {
        const MtuReport report = MtuReport::failed(MtuError::cannot_resolve, std::nullopt);
        send_mtu_event(sink, report);
        co_return report;
    }
    if (!address->is_v4()) {
        const MtuReport report = MtuReport::failed(MtuError::ipv6_unsupported, address_text(*address));
        send_mtu_event(sink, report);
        co_return report;
    }

    const Ipv4Address destination = address->to_v4();
    auto job = [sink, destination, io] { return mtu_probe_loop(sink, destination, io); };
    std::optional<MtuReport> searched;
    try {
        searched = co_await run_blocking(std::move(job));
    } catch (...) {
        log_task_failure("path MTU search", std::current_exception());
    }
    if (searched) {
        co_return std::move(*searched);
    }
    // The page would otherwise wait for a "done" that never comes.
    const MtuReport report = MtuReport::failed(MtuError::unsupported, destination.to_string());
    try {
        send_mtu_event(sink, report);
    } catch (...) {
        log_task_failure("path MTU report", std::current_exception());
    }
    co_return report;
}

} // namespace vessa::mtu
