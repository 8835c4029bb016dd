// The encrypted front ends of a lab resolver: DNS over TLS on port 853 and DNS over HTTPS on port
// 443, both answering from a FakeDnsServer's zone, with a certificate of the lab's CA. HTTPS
// serves POST /dns-query (application/dns-message) and the JSON form, GET /dns-query?name=&type=
// with "accept: application/dns-json", whose body a test sets. Tests can make HTTPS answer with
// another status, send a body larger than any DNS message, or hold TLS answers back.
#pragma once

#include "tests/lab/lab_server.hpp"
#include "tests/lab/servers/fake_dns_server.hpp"
#include "tests/lab/trust_store.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

namespace vessa::lab {

class EncryptedDnsServer : public LabServer {
public:
    // `zone` must outlive this server (start it after the zone's server, on any node).
    EncryptedDnsServer(ServerCredentials credentials, std::string address, FakeDnsServer& zone);

    void start(boost::asio::io_context& io) override;

    // Every DoH answer gets this status (200 by default) with the DNS answer as its body.
    void set_http_status(unsigned status);
    // DoH answers a body of `size` bytes of zeros instead of the DNS answer.
    void set_body_size(std::optional<std::size_t> size);
    // The body of the JSON form (status 200, application/dns-json).
    void set_json_body(std::string body);
    // DoT reads questions but sends nothing back.
    void set_tls_silent(bool silent);

    // Requests seen over HTTPS (path and query) and questions over TLS.
    int https_requests() const { return https_requests_; }
    int tls_questions() const { return tls_questions_; }
    std::string last_https_target() const;

private:
    using Stream = boost::asio::ssl::stream<boost::asio::ip::tcp::socket>;
    static boost::asio::awaitable<void> serve_tls(EncryptedDnsServer* server, Stream stream);
    static boost::asio::awaitable<void> serve_https(EncryptedDnsServer* server, Stream stream);
    void accept(boost::asio::ip::tcp::acceptor& acceptor, bool https);

    ServerCredentials credentials_;
    std::string address_;
    FakeDnsServer& zone_;
    boost::asio::ssl::context tls_context_{boost::asio::ssl::context::tls_server};
    boost::asio::ssl::context https_context_{boost::asio::ssl::context::tls_server};
    boost::asio::io_context* io_ = nullptr;
    std::optional<boost::asio::ip::tcp::acceptor> tls_acceptor_;
    std::optional<boost::asio::ip::tcp::acceptor> https_acceptor_;

    mutable std::mutex mutex_;
    unsigned http_status_ = 200;
    std::optional<std::size_t> body_size_;
    std::string json_body_ = R"({"Status":0,"Answer":[]})";
    bool tls_silent_ = false;
    std::string last_target_;
    std::atomic<int> https_requests_{0};
    std::atomic<int> tls_questions_{0};
};

} // namespace vessa::lab
