// LabProxyServer: a proxy on one address and port, speaking HTTP CONNECT or SOCKS5. It relays a
// tunnel to the asked target like a real proxy, or answers with bytes chosen by the test (a
// credential demand, a refusal, an overlong head, answers split across writes), or says nothing.
#pragma once

#include "tests/lab/lab_server.hpp"

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>

namespace vessa::lab {

enum class ProxyProtocol { http_connect, socks5 };

struct ProxyBehaviour {
    bool relay = false;               // make the tunnel and pass bytes both ways
    bool silent = false;              // read, then say nothing
    // Without relay or silence: HTTP: written in turn after the request head, `gap` apart;
    // SOCKS5: the first after the greeting, the second after the connect request.
    std::vector<std::string> pieces;
    std::chrono::milliseconds gap{0};
    // Names the relay knows (the proxy's own resolver); other targets must be addresses.
    std::map<std::string, std::string> names;
};

class LabProxyServer : public LabServer {
public:
    LabProxyServer(std::string address, std::uint16_t port, ProxyProtocol protocol, ProxyBehaviour behaviour);

    void start(boost::asio::io_context& io) override;

    // The targets asked for ("host:port"), in order.
    std::vector<std::string> targets() const;
    // Connections accepted so far.
    std::size_t connections() const;

private:
    void accept();

    std::string address_;
    std::uint16_t port_;
    ProxyProtocol protocol_;
    ProxyBehaviour behaviour_;
    std::optional<boost::asio::ip::tcp::acceptor> acceptor_;

    mutable std::mutex mutex_;
    std::vector<std::string> targets_;
    std::size_t connections_ = 0;
};

} // namespace vessa::lab
