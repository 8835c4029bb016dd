// An HTTPS server for the lab that plays a CDN's trace endpoint: HTTP/1.1 over TLS with a
// certificate of the lab's CA, answering GET /cdn-cgi/trace with a reply chosen per Host header
// (the address and the host name of the CDN can behave differently). A reply may be delayed past
// the client's time limit. Replies can change while the lab runs; requests are counted per host.
#pragma once

#include "tests/lab/lab_server.hpp"
#include "tests/lab/trust_store.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/ssl/context.hpp>

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace vessa::lab {

struct TraceReply {
    unsigned status = 200;
    std::string body = "fl=1f1\nh=1.1.1.1\nip=203.0.113.7\nts=1700000000.0\nvisit_scheme=https\nloc=DE\ntls=TLSv1.3\n";
    std::chrono::milliseconds delay{0};
};

class HttpsTraceServer : public LabServer {
public:
    HttpsTraceServer(ServerCredentials credentials, std::string address);

    void start(boost::asio::io_context& io) override;

    // The reply for requests whose Host is `host` ("1.1.1.1", "one.one.one.one"); others get the
    // default reply.
    void set_reply(const std::string& host, TraceReply reply);
    void set_default_reply(TraceReply reply);
    // Requests answered or started so far with this Host.
    int requests(const std::string& host) const;

private:
    using Stream = boost::asio::ssl::stream<boost::asio::ip::tcp::socket>;
    // One connection: requests until the client closes it or asks to.
    static boost::asio::awaitable<void> serve(HttpsTraceServer* server, Stream stream);
    TraceReply reply_for(const std::string& host);
    void accept();

    ServerCredentials credentials_;
    std::string address_;
    boost::asio::ssl::context context_{boost::asio::ssl::context::tls_server};
    boost::asio::io_context* io_ = nullptr;
    std::optional<boost::asio::ip::tcp::acceptor> acceptor_;

    mutable std::mutex mutex_;
    TraceReply default_reply_;
    std::map<std::string, TraceReply> replies_;
    std::map<std::string, int> requests_;
};

} // namespace vessa::lab
