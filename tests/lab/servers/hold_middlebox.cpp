#include "tests/lab/servers/hold_middlebox.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

namespace vessa::lab {

namespace asio = boost::asio;
using asio::ip::tcp;
using MiddleboxClock = std::chrono::steady_clock;

namespace {

class HelloReader {
public:
    explicit HelloReader(std::string_view bytes) : bytes_(bytes) {}
    bool skip(std::size_t count)
    {
        if (bytes_.size() < count) {
            return false;
        }
        bytes_.remove_prefix(count);
        return true;
    }
    std::optional<std::size_t> number(std::size_t width)
    {
        if (bytes_.size() < width) {
            return std::nullopt;
        }
        std::size_t value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            value = value << 8 | static_cast<unsigned char>(bytes_[i]);
        }
        bytes_.remove_prefix(width);
        return value;
    }
    std::optional<std::string_view> take(std::size_t count)
    {
        if (bytes_.size() < count) {
            return std::nullopt;
        }
        auto part = bytes_.substr(0, count);
        bytes_.remove_prefix(count);
        return part;
    }

private:
    std::string_view bytes_;
};

// What one relayed connection shares between its two directions and its watchdog.
struct RelayState {
    RelayState(tcp::socket client_socket, tcp::socket site_socket)
        : client(std::move(client_socket)), site(std::move(site_socket))
    {
    }
    tcp::socket client;
    tcp::socket site;
    // The client's first bytes after its ClientHello: the end of its side of the handshake. A
    // timed cut counts from here, so a slow start on a busy machine never moves it into the
    // handshake.
    std::optional<MiddleboxClock::time_point> handshake_done;
    MiddleboxClock::time_point last_activity = MiddleboxClock::now();
    std::uint64_t to_client = 0;
    bool cut = false;
};

asio::awaitable<void> relay_towards_site(std::shared_ptr<RelayState> state)
{
    std::vector<char> buffer(16'384);
    const auto token = asio::as_tuple(asio::use_awaitable);
    while (true) {
        auto [error, size] = co_await state->client.async_read_some(asio::buffer(buffer), token);
        if (error) {
            co_return;
        }
        state->last_activity = MiddleboxClock::now();
        if (!state->handshake_done) {
            state->handshake_done = state->last_activity;
        }
        auto [write_error, written] = co_await asio::async_write(state->site, asio::buffer(buffer.data(), size), token);
        if (write_error) {
            co_return;
        }
    }
}

asio::awaitable<void> relay_towards_client(std::shared_ptr<RelayState> state, const MiddleboxRule* rule)
{
    // Small reads keep a throttled flow smooth.
    std::vector<char> buffer(rule && rule->throttle_bytes_per_second ? 1'400 : 16'384);
    const auto token = asio::as_tuple(asio::use_awaitable);
    asio::steady_timer pace(state->client.get_executor());
    const auto started = MiddleboxClock::now();
    while (true) {
        auto [error, size] = co_await state->site.async_read_some(asio::buffer(buffer), token);
        if (error) {
            co_return;
        }
        std::size_t passing = size;
        if (rule && rule->cut_after_bytes) {
            const auto left = *rule->cut_after_bytes - std::min(*rule->cut_after_bytes, state->to_client);
            passing = static_cast<std::size_t>(std::min<std::uint64_t>(left, size));
        }
        if (passing > 0) {
            auto [write_error, written] = co_await asio::async_write(state->client, asio::buffer(buffer.data(), passing), token);
            if (write_error) {
                co_return;
            }
            state->to_client += passing;
            state->last_activity = MiddleboxClock::now();
        }
        if (passing < size) {
            state->cut = true;
            co_return;
        }
        if (rule && rule->throttle_bytes_per_second) {
            const auto due = started + std::chrono::microseconds(state->to_client * 1'000'000 / *rule->throttle_bytes_per_second);
            pace.expires_at(due);
            co_await pace.async_wait(token);
        }
    }
}

asio::awaitable<void> watch_relay(std::shared_ptr<RelayState> state, const MiddleboxRule* rule)
{
    asio::steady_timer timer(state->client.get_executor());
    const auto token = asio::as_tuple(asio::use_awaitable);
    while (true) {
        auto due = MiddleboxClock::time_point::max();
        if (rule->cut_after_time && state->handshake_done) {
            due = std::min(due, *state->handshake_done + *rule->cut_after_time);
        }
        if (rule->kill_idle_after) {
            due = std::min(due, state->last_activity + *rule->kill_idle_after);
        }
        if (MiddleboxClock::now() >= due) {
            state->cut = true;
            co_return;
        }
        timer.expires_at(std::min(due, MiddleboxClock::now() + std::chrono::milliseconds(100)));
        co_await timer.async_wait(token);
    }
}

asio::awaitable<void> relay_connection(tcp::socket client, HoldMiddlebox* box)
{
    using namespace asio::experimental::awaitable_operators;
    const auto token = asio::as_tuple(asio::use_awaitable);
    const auto executor = client.get_executor();
    tcp::socket site(executor);
    auto [connect_error] = co_await site.async_connect(
        tcp::endpoint(asio::ip::make_address(box->site_address()), 443), token);
    if (connect_error) {
        co_return;
    }
    boost::system::error_code ignored;
    client.set_option(tcp::no_delay(true), ignored);
    site.set_option(tcp::no_delay(true), ignored);
    auto state = std::make_shared<RelayState>(std::move(client), std::move(site));

    // The client's first TLS record: its ClientHello names the server.
    std::string hello;
    std::vector<char> buffer(16'384);
    const auto record_end = [&hello] {
        return std::size_t{5} + (std::size_t{static_cast<unsigned char>(hello[3])} << 8 | static_cast<unsigned char>(hello[4]));
    };
    while (hello.size() < 5 || hello.size() < record_end()) {
        auto [error, size] = co_await state->client.async_read_some(asio::buffer(buffer), token);
        if (error) {
            co_return;
        }
        hello.append(buffer.data(), size);
    }
    auto [write_error, written] = co_await asio::async_write(state->site, asio::buffer(hello), token);
    if (write_error) {
        co_return;
    }
    // The ClientHello is the connection's first movement: a client that a busy machine kept from
    // sending it for a while has not let the connection idle.
    state->last_activity = MiddleboxClock::now();
    const MiddleboxRule& rule = box->rule();
    const bool applies = !rule.only_server_name || client_hello_server_name(hello) == rule.only_server_name;
    const MiddleboxRule* active = applies ? &rule : nullptr;
    if (active && (active->cut_after_time || active->kill_idle_after)) {
        co_await (relay_towards_site(state) || relay_towards_client(state, active) || watch_relay(state, active));
    } else {
        co_await (relay_towards_site(state) || relay_towards_client(state, active));
    }
    if (state->cut) {
        // A reset, as a middlebox that cuts sends it: no orderly end for either side.
        box->count_reset();
        state->client.set_option(asio::socket_base::linger(true, 0), ignored);
        state->site.set_option(asio::socket_base::linger(true, 0), ignored);
    } else {
        state->client.shutdown(tcp::socket::shutdown_send, ignored);
    }
    state->client.close(ignored);
    state->site.close(ignored);
}

} // namespace

std::optional<std::string> client_hello_server_name(std::string_view bytes)
{
    HelloReader record(bytes);
    if (record.number(1) != 22u || !record.skip(4)) {
        return std::nullopt;
    }
    if (record.number(1) != 1u || !record.skip(3) || !record.skip(2 + 32)) {
        return std::nullopt;
    }
    auto session = record.number(1);
    if (!session || !record.skip(*session)) {
        return std::nullopt;
    }
    auto suites = record.number(2);
    if (!suites || !record.skip(*suites)) {
        return std::nullopt;
    }
    auto compression = record.number(1);
    if (!compression || !record.skip(*compression)) {
        return std::nullopt;
    }
    auto extensions_length = record.number(2);
    if (!extensions_length) {
        return std::nullopt;
    }
    auto extensions = record.take(*extensions_length);
    if (!extensions) {
        return std::nullopt;
    }
    HelloReader list(*extensions);
    while (true) {
        auto type = list.number(2);
        auto length = list.number(2);
        if (!type || !length) {
            return std::nullopt;
        }
        auto data = list.take(*length);
        if (!data) {
            return std::nullopt;
        }
        if (*type != 0) {
            continue;
        }
        HelloReader names(*data);
        if (!names.skip(2) || names.number(1) != 0u) {
            return std::nullopt;
        }
        auto name_length = names.number(2);
        if (!name_length) {
            return std::nullopt;
        }
        auto name = names.take(*name_length);
        if (!name) {
            return std::nullopt;
        }
        return std::string(*name);
    }
}

HoldMiddlebox::HoldMiddlebox(std::string listen_address, std::string site_address, MiddleboxRule rule)
    : listen_address_(std::move(listen_address)), site_address_(std::move(site_address)), rule_(std::move(rule))
{
}

void HoldMiddlebox::start(asio::io_context& io)
{
    acceptor_.emplace(io, tcp::endpoint(asio::ip::make_address(listen_address_), 443));
    accept();
}

void HoldMiddlebox::accept()
{
    acceptor_->async_accept([this](boost::system::error_code error, tcp::socket socket) {
        if (error == asio::error::operation_aborted) {
            return;
        }
        if (!error) {
            ++connections_;
            asio::co_spawn(acceptor_->get_executor(), relay_connection(std::move(socket), this), asio::detached);
        }
        accept();
    });
}

} // namespace vessa::lab
