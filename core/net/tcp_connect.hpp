// One TCP connect under a time limit, with its outcome sorted the way the scanners read it: an
// answer from the host (connected, or refused/reset/aborted), silence (the limit ran out), or
// another failure with its error code for the caller's back-off decision.
#pragma once

#include <chrono>
#include <optional>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

namespace vessa::net {

enum class ConnectState {
    connected, // the handshake completed
    refused,   // the host answered with a reset: refused, reset or aborted
    timed_out, // no answer within the limit
    failed,    // any other error (unreachable, local resource trouble ...)
};

struct ConnectOutcome {
    ConnectState state = ConnectState::failed;
    double elapsed_ms = 0;            // from the start of the attempt to its end
    boost::system::error_code error;  // the failure, for refused and failed
    std::optional<boost::asio::ip::tcp::socket> socket; // the open connection, when connected
};

// Refused, reset and aborted: the host is there and said no.
bool is_refusal(const boost::system::error_code& error);

boost::asio::awaitable<ConnectOutcome> connect_tcp(boost::asio::ip::tcp::endpoint endpoint,
    std::chrono::steady_clock::duration limit);

} // namespace vessa::net
