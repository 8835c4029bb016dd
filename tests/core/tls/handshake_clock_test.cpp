// The handshake clock on a TLS 1.3 handshake between two OpenSSL connections in memory: it notes
// the handshake's end when the client completes it, not when someone asks later, and reading the
// server's session tickets afterwards leaves it as it was.
#include "core/tls/handshake_clock.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace vessa {
namespace {

struct HandshakeClockCtxFree {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
struct HandshakeClockSslFree {
    void operator()(SSL* connection) const { SSL_free(connection); }
};

// A server context with a fresh self-signed P-256 certificate.
std::unique_ptr<SSL_CTX, HandshakeClockCtxFree> handshake_clock_server_context()
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate), "CN", MBSTRING_ASC,
        reinterpret_cast<const unsigned char*>("clock.example"), -1, -1, 0);
    X509_set_issuer_name(certificate, X509_get_subject_name(certificate));
    X509_set_pubkey(certificate, key);
    X509_sign(certificate, key, EVP_sha256());
    std::unique_ptr<SSL_CTX, HandshakeClockCtxFree> context(SSL_CTX_new(TLS_server_method()));
    SSL_CTX_set_min_proto_version(context.get(), TLS1_3_VERSION);
    SSL_CTX_use_certificate(context.get(), certificate);
    SSL_CTX_use_PrivateKey(context.get(), key);
    X509_free(certificate);
    EVP_PKEY_free(key);
    return context;
}

TEST(HandshakeClockTest, NotesTheFirstHandshakeEndAndNotTheSessionTicketsAfterIt)
{
    const auto server_context = handshake_clock_server_context();
    std::unique_ptr<SSL_CTX, HandshakeClockCtxFree> client_context(SSL_CTX_new(TLS_client_method()));
    SSL_CTX_set_min_proto_version(client_context.get(), TLS1_3_VERSION);
    std::unique_ptr<SSL, HandshakeClockSslFree> client(SSL_new(client_context.get()));
    std::unique_ptr<SSL, HandshakeClockSslFree> server(SSL_new(server_context.get()));
    BIO* client_end = nullptr;
    BIO* server_end = nullptr;
    ASSERT_EQ(BIO_new_bio_pair(&client_end, 0, &server_end, 0), 1);
    SSL_set_bio(client.get(), client_end, client_end);
    SSL_set_bio(server.get(), server_end, server_end);
    SSL_set_connect_state(client.get());
    SSL_set_accept_state(server.get());

    const HandshakeClock clock(client.get());
    EXPECT_FALSE(clock.done());
    const auto before = MonotonicClock::now();
    // Each side steps until it has finished; the client is done before the server reads its
    // Finished.
    bool client_done = false;
    bool server_done = false;
    for (int step = 0; step < 20 && !(client_done && server_done); ++step) {
        client_done = client_done || SSL_do_handshake(client.get()) == 1;
        server_done = server_done || SSL_do_handshake(server.get()) == 1;
    }
    const auto after = MonotonicClock::now();
    ASSERT_TRUE(client_done && server_done);
    // Asked for well after the handshake, the end is still when it happened.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(clock.done());
    const auto ended = *clock.done();
    EXPECT_GE(ended, before);
    EXPECT_LE(ended, after);

    // The server's tickets are read with its first data, after the handshake.
    ASSERT_EQ(SSL_write(server.get(), "ok", 2), 2);
    char answer[8] = {};
    ASSERT_EQ(SSL_read(client.get(), answer, sizeof answer), 2);
    EXPECT_EQ(std::string(answer, 2), "ok");
    EXPECT_GE(SSL_SESSION_is_resumable(SSL_get0_session(client.get())), 1) << "no session ticket was read";
    EXPECT_EQ(*clock.done(), ended);
}

TEST(HandshakeClockTest, AFailedHandshakeHasNoEnd)
{
    std::unique_ptr<SSL_CTX, HandshakeClockCtxFree> client_context(SSL_CTX_new(TLS_client_method()));
    std::unique_ptr<SSL, HandshakeClockSslFree> client(SSL_new(client_context.get()));
    BIO* client_end = nullptr;
    BIO* other_end = nullptr;
    ASSERT_EQ(BIO_new_bio_pair(&client_end, 0, &other_end, 0), 1);
    SSL_set_bio(client.get(), client_end, client_end);
    SSL_set_connect_state(client.get());
    const HandshakeClock clock(client.get());
    EXPECT_EQ(SSL_do_handshake(client.get()), -1);
    // The peer answers with something that is not TLS.
    ASSERT_EQ(BIO_write(other_end, "HTTP/1.1 400 Bad Request\r\n\r\n", 28), 28);
    EXPECT_LE(SSL_do_handshake(client.get()), 0);
    EXPECT_FALSE(clock.done());
    BIO_free(other_end);
}

} // namespace
} // namespace vessa
