// FakeWebPageServer: the web page of a home device (a router's or modem's admin page) on one
// address and port, over plain HTTP or over TLS with a certificate the client does not trust. The
// page may be any status (a redirect too), any size, and sent in slow chunks. Every request head
// is recorded, so tests can tell what was fetched and that something was not.
#pragma once

#include "tests/lab/lab_server.hpp"
#include "tests/lab/trust_store.hpp"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

namespace vessa::lab {

struct FakePage {
    unsigned status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The body goes out in pieces of this size (0: all at once) with the head, each piece after
    // the first `chunk_delay` after the one before.
    std::size_t chunk_size = 0;
    std::chrono::milliseconds chunk_delay{0};
};

// A page with this title and `padding` further bytes of body after it.
FakePage titled_page(const std::string& title, std::size_t padding = 0);

class FakeWebPageServer : public LabServer {
public:
    // Plain HTTP, or TLS when `tls` is given.
    FakeWebPageServer(std::string address, std::uint16_t port, FakePage page,
                      std::optional<ServerCredentials> tls = std::nullopt);

    void start(boost::asio::io_context& io) override;

    void set_page(FakePage page);
    // The head of every request read so far, as received.
    std::vector<std::string> requests() const;
    std::size_t connections() const;

private:
    FakePage page() const;
    void accept();

    std::string address_;
    std::uint16_t port_;
    std::optional<ServerCredentials> tls_;
    std::optional<boost::asio::ssl::context> context_;
    boost::asio::io_context* io_ = nullptr;
    std::optional<boost::asio::ip::tcp::acceptor> acceptor_;

    mutable std::mutex mutex_;
    FakePage page_;
    std::vector<std::string> requests_;
    std::size_t connections_ = 0;

    template <class Stream>
    friend struct PageConnection;
};

} // namespace vessa::lab
