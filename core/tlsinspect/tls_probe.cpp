#include "core/tlsinspect/tls_probe.hpp"

#include <cmath>
#include <memory>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/as_tuple.hpp>
#include <openssl/err.h>

#include "core/common/clock.hpp"
#include "core/common/utf8.hpp"
#include "core/runtime/time_limit.hpp"
#include "core/tls/handshake_clock.hpp"
#include "core/tls/tls_configs.hpp"
#include "core/tlsinspect/cert_issue.hpp"

namespace vessa::tlsinspect {

namespace asio = boost::asio;
using asio::ip::tcp;

double round_tenth_ms(std::chrono::steady_clock::duration duration)
{
    const double seconds = std::chrono::duration<double>(duration).count();
    return std::round(seconds * 10000.0) / 10.0;
}

std::string cipher_name(const SSL* connection)
{
    const SSL_CIPHER* cipher = SSL_get_current_cipher(connection);
    if (cipher == nullptr) {
        return "";
    }
    const char* standard = SSL_CIPHER_standard_name(cipher);
    std::string name = standard != nullptr ? standard : SSL_CIPHER_get_name(cipher);
    if (SSL_CIPHER_get_protocol_id(cipher) >> 8 == 0x13 && name.starts_with("TLS_")) {
        name.replace(0, 4, "TLS13_");
    }
    return name;
}

std::string tls_error_text(const std::string& fallback)
{
    const unsigned long code = ERR_peek_last_error();
    ERR_clear_error();
    if (code == 0) {
        return fallback;
    }
    char text[256] = {};
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

boost::asio::awaitable<std::expected<ProbeOutcome, ProbeError>> tls_probe(
    IpAddress address, std::uint16_t port, std::string server_name, TlsVersions versions)
{
    asio::ssl::context context(asio::ssl::context::tls_client);
    SSL_CTX* native = context.native_handle();
    const int lowest = versions == TlsVersions::tls13_only ? TLS1_3_VERSION : TLS1_2_VERSION;
    const int highest = versions == TlsVersions::tls12_only ? TLS1_2_VERSION : TLS1_3_VERSION;
    auto recording = std::make_shared<Recording>();
    if (SSL_CTX_set_min_proto_version(native, lowest) != 1 || SSL_CTX_set_max_proto_version(native, highest) != 1) {
        co_return std::unexpected(ProbeError{"handshake_failed", tls_error_text("cannot limit the protocol versions")});
    }
    SSL_CTX_set_cert_store(native, web_pki_root_store().release());
    SSL_CTX_set_verify(native, SSL_VERIFY_PEER, nullptr);
    recording->install(native);
    static constexpr unsigned char kAlpn[] = {2, 'h', '2', 8, 'h', 't', 't', 'p', '/', '1', '.', '1'};
    SSL_CTX_set_alpn_protos(native, kAlpn, sizeof kAlpn);

    const auto executor = co_await asio::this_coro::executor;
    asio::ssl::stream<tcp::socket> stream(executor, context);
    if (!prepare_client_connection(stream.native_handle(), server_name)) {
        co_return std::unexpected(ProbeError{"handshake_failed", tls_error_text("the server name was refused")});
    }
    const auto token = asio::as_tuple(asio::use_awaitable);
    auto connected = co_await with_time_limit(kProbeConnectLimit,
        stream.lowest_layer().async_connect(tcp::endpoint(address, port), token));
    if (!connected) {
        co_return std::unexpected(ProbeError{"connect_timeout", std::nullopt});
    }
    if (auto [error] = *connected; error) {
        co_return std::unexpected(ProbeError{"connect_failed", error.message()});
    }
    stream.lowest_layer().set_option(tcp::no_delay(true));

    const HandshakeClock handshake_clock(stream.native_handle());
    const auto start = MonotonicClock::now();
    auto shaken = co_await with_time_limit(kProbeHandshakeLimit, stream.async_handshake(asio::ssl::stream_base::client, token));
    const auto took = handshake_clock.done().value_or(MonotonicClock::now()) - start;
    if (!shaken) {
        co_return std::unexpected(ProbeError{"timeout", std::nullopt});
    }
    if (auto [error] = *shaken; error) {
        ERR_clear_error();
        co_return std::unexpected(ProbeError{"handshake_failed", error.message()});
    }
    ProbeOutcome outcome;
    outcome.handshake_ms = round_tenth_ms(took);
    const SSL* connection = stream.native_handle();
    outcome.protocol = tls_version_name(SSL_version(connection));
    outcome.cipher = cipher_name(connection);
    const unsigned char* alpn = nullptr;
    unsigned int alpn_length = 0;
    SSL_get0_alpn_selected(connection, &alpn, &alpn_length);
    if (alpn_length > 0) {
        outcome.alpn = utf8_lossy({reinterpret_cast<const char*>(alpn), alpn_length});
    }
    outcome.chain = recording->chain();
    outcome.failure = recording->take_failure();
    boost::system::error_code ignored;
    stream.lowest_layer().close(ignored);
    co_return outcome;
}

} // namespace vessa::tlsinspect
