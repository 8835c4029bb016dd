#include "core/holdtest/hold_connection.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <openssl/err.h>
#include <openssl/x509.h>

#include "core/common/address_text.hpp"
#include "core/runtime/time_limit.hpp"
#include "core/tls/tls_configs.hpp"
#include "core/tlsinspect/cert_issue.hpp"

namespace vessa::holdtest {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

// The handshake's failure as the TLS layer words it, with the verification reason when the
// server's certificate was what failed.
std::string handshake_error_text(HoldTlsStream& stream, const boost::system::error_code& error)
{
    const long verify = SSL_get_verify_result(stream.native_handle());
    std::string text = error.message();
    if (verify != X509_V_OK) {
        text = "certificate verify failed: " + std::string(X509_verify_cert_error_string(verify));
    }
    ERR_clear_error();
    return text;
}

} // namespace

void report_failed_connection(std::uint8_t index, Instant run_start, std::vector<Connection>& rows,
    std::uint32_t tcp_ms, std::uint32_t tls_ms, std::string error)
{
    rows.push_back(Connection{index, false, tcp_ms, tls_ms, elapsed_ms(run_start), std::move(error)});
}

asio::awaitable<std::optional<HoldStream>> open_hold_connection(
    const HoldContext& context, std::vector<Connection>& rows, std::uint8_t index)
{
    const auto executor = co_await asio::this_coro::executor;
    const Instant tcp_start = MonotonicClock::now();
    // A plain connection from the default source address: no proxy, no chosen local address.
    tcp::socket socket(executor);
    auto connect = socket.async_connect(tcp::endpoint(context.address, kHoldPort), asio::as_tuple(asio::use_awaitable));
    auto connected = co_await with_time_limit(kHoldConnectLimit, std::move(connect));
    if (!connected) {
        report_failed_connection(index, context.started, rows, elapsed_ms(tcp_start), 0, "tcp: timeout");
        co_return std::nullopt;
    }
    if (auto [error] = *connected; error) {
        report_failed_connection(index, context.started, rows, elapsed_ms(tcp_start), 0, "tcp: " + error.message());
        co_return std::nullopt;
    }
    boost::system::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    const std::uint32_t tcp_ms = elapsed_ms(tcp_start);

    auto stream = std::make_unique<HoldTlsStream>(std::move(socket), *hold_tls_config());
    // An address is verified as such and sent as no server name; a name must be a valid one.
    const std::string identity = context.host_ip ? address_text(*context.host_ip) : context.host;
    if ((!context.host_ip && !server_name_acceptable(identity)) ||
        !prepare_client_connection(stream->native_handle(), identity)) {
        ERR_clear_error();
        report_failed_connection(index, context.started, rows, tcp_ms, 0,
            "tls: " + std::string(tlsinspect::invalid_dns_name_error()));
        co_return std::nullopt;
    }
    const Instant tls_start = MonotonicClock::now();
    auto handshake = stream->async_handshake(asio::ssl::stream_base::client, asio::as_tuple(asio::use_awaitable));
    auto shaken = co_await with_time_limit(kHoldHandshakeLimit, std::move(handshake));
    if (!shaken) {
        report_failed_connection(index, context.started, rows, tcp_ms, elapsed_ms(tls_start), "tls: timeout");
        co_return std::nullopt;
    }
    if (auto [error] = *shaken; error) {
        const std::uint32_t tls_ms = elapsed_ms(tls_start);
        report_failed_connection(index, context.started, rows, tcp_ms, tls_ms, "tls: " + handshake_error_text(*stream, error));
        co_return std::nullopt;
    }
    const std::uint32_t tls_ms = elapsed_ms(tls_start);
    rows.push_back(Connection{index, true, tcp_ms, tls_ms, elapsed_ms(context.started), std::nullopt});
    HoldStream held;
    held.tls = std::move(stream);
    held.index = index;
    co_return held;
}

} // namespace vessa::holdtest
