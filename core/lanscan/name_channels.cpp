#include "core/lanscan/name_channels.hpp"

#include <array>
#include <atomic>
#include <charconv>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "core/common/ascii_text.hpp"
#include "core/lanscan/netbios.hpp"
#include "core/mdns/dns_message.hpp"

namespace vessa::lanscan {
namespace {

namespace asio = boost::asio;
using asio::ip::udp;
using namespace asio::experimental::awaitable_operators;

struct SenderState {
    std::atomic<bool> finished{false};
};

// The receive loop shared by both channels: ends when the scan is over, or 1.5 s after it first
// saw the sender finished.
template <class Handle>
asio::awaitable<void> receive_until_quiet(ScanContext& scan, udp::socket& socket, std::span<std::uint8_t> buffer,
    const SenderState& sender, Handle handle)
{
    std::optional<std::chrono::steady_clock::time_point> finished_seen;
    for (;;) {
        if (scan_over(scan)) {
            co_return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (sender.finished.load()) {
            if (!finished_seen) {
                finished_seen = now;
            }
            if (now - *finished_seen > kListenAfterLastQuery) {
                co_return;
            }
        }
        const auto datagram = co_await recv_until(socket, buffer, now + kReceiveSlice, scan);
        if (datagram) {
            handle(*datagram);
        }
    }
}

asio::awaitable<void> send_netbios_queries(ScanContext& scan, udp::socket& socket, SenderState& sender)
{
    for (const auto& address : scan.hosts) {
        if (address == scan.facts.own_ip) {
            continue;
        }
        if (scan_over(scan)) {
            break;
        }
        const auto query = netbios_query(address);
        co_await paced_send(socket, scan, query, udp::endpoint(address, kNetbiosPort));
    }
    sender.finished = true;
}

asio::awaitable<void> send_reverse_queries(ScanContext& scan, udp::socket& socket, Ipv4Address server,
    SenderState& sender)
{
    for (const auto& address : scan.hosts) {
        if (address == scan.facts.own_ip) {
            continue;
        }
        if (scan_over(scan)) {
            break;
        }
        const auto octets = address.to_bytes();
        const auto query = mdns::build_dns_query(static_cast<std::uint16_t>(octets[2] << 8 | octets[3]),
            reverse_name(address), mdns::kTypePtr);
        co_await paced_send(socket, scan, query, udp::endpoint(server, 53));
    }
    sender.finished = true;
}

} // namespace

std::string reverse_name(const Ipv4Address& address)
{
    const auto octets = address.to_bytes();
    return std::to_string(octets[3]) + "." + std::to_string(octets[2]) + "." + std::to_string(octets[1]) + "."
        + std::to_string(octets[0]) + ".in-addr.arpa";
}

std::optional<ReverseAnswer> read_reverse_answer(std::span<const std::uint8_t> datagram)
{
    const auto message = mdns::parse_mdns_message(datagram);
    if (!message || !message->isResponse || message->resultCode != 0 || message->questions.empty()) {
        return std::nullopt;
    }
    std::optional<std::string> host_name;
    for (const auto& record : message->records) {
        if (const auto* ptr = std::get_if<mdns::PtrData>(&record.data)) {
            std::string_view target = ptr->target;
            while (target.ends_with('.')) {
                target.remove_suffix(1);
            }
            if (!target.empty()) {
                host_name = std::string(target);
                break;
            }
        }
    }
    if (!host_name) {
        return std::nullopt;
    }
    const std::string question = ascii_lowercase(message->questions.front().name);
    constexpr std::string_view kSuffix = ".in-addr.arpa";
    if (!question.ends_with(kSuffix)) {
        return std::nullopt;
    }
    const std::string_view digits = std::string_view(question).substr(0, question.size() - kSuffix.size());
    std::array<std::uint8_t, 4> reversed{};
    std::size_t parts = 0;
    std::size_t at = 0;
    for (;;) {
        const auto dot = digits.find('.', at);
        const auto part = digits.substr(at, dot == std::string_view::npos ? std::string_view::npos : dot - at);
        unsigned value = 0;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (part.empty() || error != std::errc() || end != part.data() + part.size() || value > 255 || parts == 4
            || !std::ranges::all_of(part, [](char c) { return c >= '0' && c <= '9'; })) {
            return std::nullopt;
        }
        reversed[parts++] = static_cast<std::uint8_t>(value);
        if (dot == std::string_view::npos) {
            break;
        }
        at = dot + 1;
    }
    if (parts != 4) {
        return std::nullopt;
    }
    const Ipv4Address address(Ipv4Address::bytes_type{reversed[3], reversed[2], reversed[1], reversed[0]});
    if (message->id != (reversed[1] << 8 | reversed[0])) {
        return std::nullopt;
    }
    return ReverseAnswer{address, std::move(*host_name)};
}

asio::awaitable<void> netbios_scan(std::shared_ptr<ScanContext> scan, ScanSocket socket)
{
    if (!socket) {
        co_return;
    }
    SenderState sender;
    std::array<std::uint8_t, 1'024> buffer{};
    const auto handle = [&scan](const Datagram& datagram, std::span<const std::uint8_t> bytes) {
        if (!datagram.sender.address().is_v4()) {
            return;
        }
        const Ipv4Address from = datagram.sender.address().to_v4();
        const auto entries = parse_node_status(bytes.first(datagram.size), from);
        if (!entries) {
            return;
        }
        auto names = netbios_names(*entries);
        if (!names || !in_scan_subnet(*scan, from)) {
            return;
        }
        report_host(*scan, from, [&names](HostRecord& record) {
            record.netbios_name = names->name;
            record.workgroup = names->workgroup;
        });
    };
    // Named before the co_await: GCC 12 mishandles lambdas made inside a co_await expression.
    const auto on_datagram = [&](const Datagram& datagram) { handle(datagram, buffer); };
    auto sending = send_netbios_queries(*scan, *socket, sender);
    auto receiving = receive_until_quiet(*scan, *socket, buffer, sender, on_datagram);
    co_await (std::move(sending) && std::move(receiving));
}

asio::awaitable<void> reverse_dns_scan(std::shared_ptr<ScanContext> scan, ScanSocket socket,
    std::optional<Ipv4Address> dns_server)
{
    if (!socket || !dns_server) {
        co_return;
    }
    SenderState sender;
    std::array<std::uint8_t, 1'500> buffer{};
    const udp::endpoint server(*dns_server, 53);
    const auto on_datagram = [&](const Datagram& datagram) {
        if (datagram.sender != server) {
            return;
        }
        auto answer = read_reverse_answer(std::span<const std::uint8_t>(buffer).first(datagram.size));
        if (!answer || !in_scan_subnet(*scan, answer->address)) {
            return;
        }
        report_host(*scan, answer->address, [&answer](HostRecord& record) { record.rdns_name = answer->host_name; });
    };
    auto sending = send_reverse_queries(*scan, *socket, *dns_server, sender);
    auto receiving = receive_until_quiet(*scan, *socket, buffer, sender, on_datagram);
    co_await (std::move(sending) && std::move(receiving));
}

} // namespace vessa::lanscan
