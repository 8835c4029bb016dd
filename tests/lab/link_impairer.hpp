// A user-space impairment element on one link, standing in for the netem qdisc this kernel lacks.
// The link's two veth pairs end in a "wire" namespace; packet sockets there take every frame that
// arrives on one end, hold or drop it as configured for its direction, and send it out of the
// other end. The virtio-net header travels with each frame, so offloaded checksums and large
// segments pass through intact.
#pragma once

#include "tests/lab/topology.hpp"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace vessa::lab {

class LinkImpairer {
public:
    struct Counters {
        std::uint64_t forwarded = 0;
        std::uint64_t dropped = 0;
    };

    // Must run on a thread inside the namespace that holds both interfaces; the forwarding thread
    // it starts runs until destruction.
    LinkImpairer(const std::string& interface_a, const std::string& interface_b, const Impairment& impairment);
    ~LinkImpairer();
    LinkImpairer(const LinkImpairer&) = delete;
    LinkImpairer& operator=(const LinkImpairer&) = delete;

    // Applies to frames that arrive from now on.
    void set(const Impairment& impairment);
    Counters a_to_b() const;
    Counters b_to_a() const;

private:
    void run();

    int socket_a_ = -1;
    int socket_b_ = -1;
    int wake_fd_ = -1;
    mutable std::mutex mutex_;
    Impairment impairment_;
    bool reseed_ = true;
    std::atomic<std::uint64_t> forwarded_[2]{};
    std::atomic<std::uint64_t> dropped_[2]{};
    std::thread thread_;
};

} // namespace vessa::lab
