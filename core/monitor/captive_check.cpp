#include "core/monitor/captive_check.hpp"

#include <algorithm>
#include <cctype>

#include <unistd.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "core/common/clock.hpp"
#include "core/resolve/resolve_host.hpp"
#include "core/runtime/blocking.hpp"
#include "core/runtime/time_limit.hpp"

namespace vessa::monitor {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

constexpr std::size_t kReadChunk = 1'024;
constexpr std::size_t kHeadLimit = 16'384;

enum class ExchangeEnd {
    answered,  // an answer that begins with "HTTP/1."
    stale,     // the connection was gone before the first byte: worth one fresh connection
    failed,    // anything else
};

struct Exchange {
    ExchangeEnd end = ExchangeEnd::failed;
    double latency_ms = 0.0;
    bool keep = false;  // the connection may serve the next check
};

asio::awaitable<Exchange> exchange(tcp::socket& socket, const CaptiveEndpoint& endpoint)
{
    const std::string request = captive_request(endpoint);
    const Instant start = MonotonicClock::now();
    auto [write_error, written] = co_await asio::async_write(socket, asio::buffer(request), asio::as_tuple(asio::use_awaitable));
    if (write_error) {
        co_return Exchange{ExchangeEnd::stale};
    }
    std::string buffer;
    buffer.reserve(512);
    std::optional<double> first_byte_ms;
    CaptiveAnswer answer;
    while (!answer.done) {
        char chunk[kReadChunk];
        auto [read_error, read] = co_await socket.async_read_some(asio::buffer(chunk), asio::as_tuple(asio::use_awaitable));
        if (read > 0 && !first_byte_ms) {
            first_byte_ms = std::chrono::duration<double, std::milli>(MonotonicClock::now() - start).count();
        }
        buffer.append(chunk, read);
        answer = assess_captive_answer(buffer, static_cast<bool>(read_error));
    }
    if (buffer.empty()) {
        // Reset or closed before answering: what an idle connection the server dropped looks like.
        co_return Exchange{ExchangeEnd::stale};
    }
    if (!answer.http) {
        co_return Exchange{ExchangeEnd::failed};
    }
    co_return Exchange{ExchangeEnd::answered, *first_byte_ms, answer.keep};
}

bool head_asks_to_close(std::string_view head)
{
    std::string lower(head.size(), '\0');
    std::ranges::transform(head, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find("\r\nconnection: close\r\n") != std::string::npos;
}

} // namespace

class CaptiveCheck {
public:
    static asio::awaitable<std::optional<double>> run(CaptiveCheckSlot& slot, CaptiveEndpoint endpoint,
        std::chrono::milliseconds timeout)
    {
        const auto executor = co_await asio::this_coro::executor;
        tcp::socket socket(executor);
        bool reused = false;
        if (slot.connection_ >= 0) {
            boost::system::error_code error;
            socket.assign(tcp::v4(), slot.connection_, error);
            if (error) {
                ::close(slot.connection_);
            }
            reused = !error;
            slot.connection_ = -1;
        }
        if (!reused && !co_await connect(slot, socket, endpoint, timeout)) {
            co_return std::nullopt;
        }
        Exchange outcome = co_await exchange(socket, endpoint);
        if (outcome.end == ExchangeEnd::stale && reused) {
            socket = tcp::socket(executor);
            if (!co_await connect(slot, socket, endpoint, timeout)) {
                co_return std::nullopt;
            }
            outcome = co_await exchange(socket, endpoint);
        }
        if (outcome.end != ExchangeEnd::answered) {
            co_return std::nullopt;
        }
        if (outcome.keep) {
            boost::system::error_code ignored;
            slot.connection_ = socket.release(ignored);
        }
        co_return outcome.latency_ms;
    }

    static CaptiveEndpoint endpoint_for(const CaptiveCheckSlot& slot, const std::vector<std::string>& extra_hosts)
    {
        const std::size_t count = slot.builtins_.size() + extra_hosts.size();
        const std::size_t index = static_cast<std::size_t>(slot.rotation_ % count);
        if (index < slot.builtins_.size()) {
            return slot.builtins_[index];
        }
        return CaptiveEndpoint{extra_hosts[index - slot.builtins_.size()], "/", 80};
    }

    static bool try_take(CaptiveCheckSlot& slot) { return !slot.busy_.exchange(true, std::memory_order_acquire); }
    static void release(CaptiveCheckSlot& slot) { slot.busy_.store(false, std::memory_order_release); }
    static void fail(CaptiveCheckSlot& slot)
    {
        drop(slot);
        ++slot.rotation_;
    }
    static void drop(CaptiveCheckSlot& slot)
    {
        if (slot.connection_ >= 0) {
            ::close(slot.connection_);
            slot.connection_ = -1;
        }
    }
    static bool has_endpoints(const CaptiveCheckSlot& slot, const std::vector<std::string>& extra_hosts)
    {
        return !slot.builtins_.empty() || !extra_hosts.empty();
    }

private:
    static asio::awaitable<bool> connect(CaptiveCheckSlot& slot, tcp::socket& socket, const CaptiveEndpoint& endpoint,
        std::chrono::milliseconds timeout)
    {
        std::optional<Ipv4Address> address;
        if (auto literal = parse_ip(endpoint.host)) {
            if (literal->is_v4()) {
                address = literal->to_v4();
            }
        } else {
            auto lookup = [host = endpoint.host] { return system_lookup(host); };
            const auto answer = co_await run_blocking_with_limit(timeout, std::move(lookup));
            if (answer && *answer) {
                const auto v4 = std::ranges::find_if(**answer, [](const IpAddress& a) { return a.is_v4(); });
                if (v4 != (*answer)->end()) {
                    address = v4->to_v4();
                }
            }
        }
        if (!address) {
            co_return false;
        }
        auto [error] = co_await socket.async_connect(tcp::endpoint(*address, endpoint.port), asio::as_tuple(asio::use_awaitable));
        if (error) {
            co_return false;
        }
        boost::system::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        ++slot.opened_;
        co_return true;
    }
};

std::vector<CaptiveEndpoint> builtin_captive_endpoints()
{
    return {
        {"connectivitycheck.gstatic.com", "/generate_204", 80},
        {"www.msftconnecttest.com", "/connecttest.txt", 80},
        {"captive.apple.com", "/hotspot-detect.html", 80},
    };
}

CaptiveCheckSlot::CaptiveCheckSlot(std::vector<CaptiveEndpoint> builtins) : builtins_(std::move(builtins)) {}

CaptiveCheckSlot::~CaptiveCheckSlot()
{
    CaptiveCheck::drop(*this);
}

CaptiveCheckSlot& monitor_captive_slot()
{
    static CaptiveCheckSlot slot;
    return slot;
}

CaptiveAnswer assess_captive_answer(std::string_view bytes, bool closed)
{
    const auto head_end = bytes.find("\r\n\r\n");
    CaptiveAnswer answer;
    answer.done = head_end != std::string_view::npos || bytes.size() > kHeadLimit || closed;
    if (!answer.done) {
        return answer;
    }
    answer.http = bytes.starts_with("HTTP/1.");
    answer.keep = answer.http && !closed && head_end != std::string_view::npos && head_end + 4 == bytes.size() &&
                  !head_asks_to_close(bytes.substr(0, head_end + 2));
    return answer;
}

std::string captive_request(const CaptiveEndpoint& endpoint)
{
    return "HEAD " + endpoint.path + " HTTP/1.1\r\nHost: " + endpoint.host +
           "\r\nConnection: keep-alive\r\nUser-Agent: Vessa\r\n\r\n";
}

asio::awaitable<CaptiveResult> captive_check(CaptiveCheckSlot& slot, const std::vector<std::string>& extra_hosts,
    std::chrono::milliseconds timeout)
{
    if (!CaptiveCheck::has_endpoints(slot, extra_hosts)) {
        co_return CaptiveResult{};
    }
    if (!CaptiveCheck::try_take(slot)) {
        co_return CaptiveResult{std::nullopt, true};
    }
    struct Release {
        CaptiveCheckSlot& slot;
        ~Release() { CaptiveCheck::release(slot); }
    } release{slot};

    const CaptiveEndpoint endpoint = CaptiveCheck::endpoint_for(slot, extra_hosts);
    std::optional<std::optional<double>> answered;
    try {
        answered = co_await with_time_limit(timeout, CaptiveCheck::run(slot, endpoint, timeout));
    } catch (const std::exception&) {
        answered.reset();
    }
    if (!answered || !*answered) {
        CaptiveCheck::fail(slot);
        co_return CaptiveResult{};
    }
    co_return CaptiveResult{**answered, false};
}

} // namespace vessa::monitor
