// HoldMiddlebox: a box in the path of HTTPS connections, as networks that throttle or cut
// long-held connections have. It listens on port 443 of one address and relays every connection
// to port 443 of the real site's address, reading the TLS server name from the client's first
// message. Its rule, applied to every connection or only to those naming one server, can reset
// a connection once it has passed some bytes to the client or lived some time, reset it once it
// has been idle for a while, or slow what it passes to the client to a rate.
#pragma once

#include "tests/lab/lab_server.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/ip/tcp.hpp>

namespace vessa::lab {

struct MiddleboxRule {
    std::optional<std::string> only_server_name;              // else every connection
    std::optional<std::uint64_t> cut_after_bytes;             // bytes passed to the client
    std::optional<std::chrono::milliseconds> cut_after_time;  // since the connection opened
    std::optional<std::chrono::milliseconds> kill_idle_after; // nothing moved either way
    std::optional<std::uint64_t> throttle_bytes_per_second;   // towards the client
};

class HoldMiddlebox : public LabServer {
public:
    HoldMiddlebox(std::string listen_address, std::string site_address, MiddleboxRule rule);

    void start(boost::asio::io_context& io) override;

    std::size_t connections() const { return connections_.load(); }
    std::size_t resets() const { return resets_.load(); }

    // Used by the relay coroutines.
    const MiddleboxRule& rule() const { return rule_; }
    const std::string& site_address() const { return site_address_; }
    void count_reset() { ++resets_; }

private:
    void accept();

    std::string listen_address_;
    std::string site_address_;
    MiddleboxRule rule_;
    std::optional<boost::asio::ip::tcp::acceptor> acceptor_;
    std::atomic<std::size_t> connections_{0};
    std::atomic<std::size_t> resets_{0};
};

// The server name of a TLS ClientHello at the start of `bytes`, when it carries one.
std::optional<std::string> client_hello_server_name(std::string_view bytes);

} // namespace vessa::lab
