// The captive-portal check of the internet probe: a HEAD request to a connectivity-check
// endpoint over one HTTP/1.1 connection kept open between ticks. An answer that begins with
// "HTTP/1." means the internet (or at least a portal in front of it) answers; its first byte's
// time is the latency. A failure drops the connection and rotates to the next endpoint.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

namespace vessa::monitor {

struct CaptiveEndpoint {
    std::string host;  // a host name (first IPv4 answer of the system resolver) or an IPv4 literal
    std::string path;
    std::uint16_t port = 80;
};

// The three built-in endpoints, in rotation order.
std::vector<CaptiveEndpoint> builtin_captive_endpoints();

// The one check at a time and what it keeps between checks. One per process for the monitor;
// tests make their own with other endpoints.
class CaptiveCheckSlot {
public:
    explicit CaptiveCheckSlot(std::vector<CaptiveEndpoint> builtins = builtin_captive_endpoints());
    ~CaptiveCheckSlot();
    CaptiveCheckSlot(const CaptiveCheckSlot&) = delete;
    CaptiveCheckSlot& operator=(const CaptiveCheckSlot&) = delete;

    std::uint64_t rotation() const { return rotation_; }
    bool holds_connection() const { return connection_ >= 0; }
    // Connections opened so far (a kept one is counted once).
    std::uint64_t connections_opened() const { return opened_; }

private:
    friend class CaptiveCheck;

    std::vector<CaptiveEndpoint> builtins_;
    std::atomic<bool> busy_{false};
    // Touched only by the check that holds busy_. The kept connection is held as a bare
    // descriptor, so it belongs to no runtime: each check wraps it on its own executor.
    int connection_ = -1;
    std::uint64_t rotation_ = 0;
    std::uint64_t opened_ = 0;
};

// The monitor's slot, made on first use.
CaptiveCheckSlot& monitor_captive_slot();

struct CaptiveResult {
    std::optional<double> latency_ms;
    bool busy = false;  // another check held the slot: skipped, not failed
};

// One check within `timeout`, with the extra hosts (path "/") after the built-in endpoints in the
// rotation. A kept connection that the server has closed while idle is replaced once within the
// same deadline before the check counts as failed.
boost::asio::awaitable<CaptiveResult> captive_check(CaptiveCheckSlot& slot, const std::vector<std::string>& extra_hosts,
    std::chrono::milliseconds timeout);

// What the bytes read from the check's connection amount to so far. `done` once the head has
// ended, more than 16,384 bytes came without its end, or the connection closed; then `http` when
// they begin with "HTTP/1.", and `keep` when the connection may serve the next check: the head
// ended exactly where the bytes end (anything after it would be read as the next answer), the
// connection is open and the head did not ask to close it.
struct CaptiveAnswer {
    bool done = false;
    bool http = false;
    bool keep = false;
};
CaptiveAnswer assess_captive_answer(std::string_view bytes, bool closed);

// The request as sent: "HEAD <path> HTTP/1.1", Host, Connection: keep-alive, User-Agent: Vessa.
std::string captive_request(const CaptiveEndpoint& endpoint);

} // namespace vessa::monitor
