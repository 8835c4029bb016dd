// ScriptedHttpServer: a web server on one address and port that answers each request path with
// raw bytes chosen by the test: any head (interim 1xx heads, redirects, chunked or close-delimited
// bodies), garbage, or nothing at all. Over plain TCP or TLS, where the TLS versions it accepts
// can be limited. Every request head is recorded.
#pragma once

#include "tests/lab/lab_server.hpp"
#include "tests/lab/trust_store.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

namespace vessa::lab {

struct ScriptedReply {
    std::vector<std::string> pieces; // sent in order, `gap` apart
    std::chrono::milliseconds gap{0};
    bool silent = false;             // read the request, then say nothing and hold the connection
    bool close_after = true;         // close once the last piece is out (else hold the connection)
};

// An HTTP/1.1 answer with these headers and body, closed-delimited unless a header says otherwise.
ScriptedReply http_reply(unsigned status, const std::vector<std::pair<std::string, std::string>>& headers,
    const std::string& body = "");

// The path of a request head's first line, without its query.
std::string request_path(const std::string& head);

struct TlsServerOptions {
    ServerCredentials credentials;
    int min_version = 0; // TLS1_2_VERSION, TLS1_3_VERSION; 0 for OpenSSL's default
    int max_version = 0;
};

class ScriptedHttpServer : public LabServer {
public:
    // Paths not in `replies` get a 404.
    ScriptedHttpServer(std::string address, std::uint16_t port, std::map<std::string, ScriptedReply> replies,
        std::optional<TlsServerOptions> tls = std::nullopt);
    // Every request answered by `responder`, given the request head.
    using Responder = std::function<ScriptedReply(const std::string& head)>;
    ScriptedHttpServer(std::string address, std::uint16_t port, Responder responder,
        std::optional<TlsServerOptions> tls = std::nullopt);

    void start(boost::asio::io_context& io) override;

    std::vector<std::string> requests() const;
    std::size_t connections() const;

private:
    void accept();

    std::string address_;
    std::uint16_t port_;
    std::map<std::string, ScriptedReply> replies_;
    Responder responder_;
    std::optional<TlsServerOptions> tls_;
    std::optional<boost::asio::ssl::context> context_;
    std::optional<boost::asio::ip::tcp::acceptor> acceptor_;

    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::size_t connections_ = 0;
};

} // namespace vessa::lab
