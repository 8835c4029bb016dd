// A minimal IPv4 ICMP echo client for lab tests, on a raw socket (the lab runs as root). It is the
// lab's own measuring stick, independent of the product's echo code. Construct it on a thread
// inside a namespace (LabNetwork::run_in); the socket belongs to that namespace.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vessa::lab {

struct EchoAnswer {
    enum class Kind { reply, time_exceeded, unreachable, none };
    Kind kind = Kind::none;
    std::string from;                       // the answering address, empty for none
    std::chrono::microseconds round_trip{}; // send to kernel receive time stamp
};

class LabPinger {
public:
    LabPinger();
    ~LabPinger();
    LabPinger(const LabPinger&) = delete;
    LabPinger& operator=(const LabPinger&) = delete;

    // One echo with the given TTL; the first answer that belongs to it, or none after timeout. An
    // answer ends the wait at once, so the default limit only decides how long an echo that gets
    // none takes: long enough that a busy machine never turns a late answer into none.
    EchoAnswer echo(const std::string& destination, int ttl = 64,
        std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // count echoes with the given TTL sent interval apart, then up to timeout for the answers still
    // missing, or until `enough` (given how many are missing) says the rest will not come: the
    // answer to each echo, kind none where none came.
    std::vector<EchoAnswer> echo_burst(const std::string& destination, int count, std::chrono::microseconds interval,
        std::chrono::milliseconds timeout, int ttl = 64,
        const std::function<bool(std::size_t missing)>& enough = {});

private:
    struct Received {
        EchoAnswer::Kind kind;
        std::uint16_t sequence;
        std::string from;
        std::chrono::system_clock::time_point stamp;
    };
    void send(const std::string& destination, std::uint16_t sequence, int ttl);
    std::optional<Received> receive(std::chrono::steady_clock::time_point deadline);

    int socket_ = -1;
    std::uint16_t identifier_;
    std::uint16_t next_sequence_ = 1;
};

} // namespace vessa::lab
