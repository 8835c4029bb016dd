// An echo responder of the test's own, answering each echo request to one loopback address a
// known time after it arrived: a round trip measured through it is at least that long, which a
// test can assert where the kernel's own answer, back within microseconds, would let a time of 0
// pass. It turns off the kernel's answers for the whole namespace (net.ipv4.icmp_echo_ignore_all
// or net.ipv6.icmp.echo_ignore_all), so it belongs only in a namespace of the test's own
// (tests/support/child_network.hpp).
#pragma once

#include <chrono>
#include <thread>

#include "core/common/address.hpp"

namespace vessa::test {

class DelayedEchoResponder {
public:
    // Answers echo requests to `address` (127.0.0.1 or ::1, say), each `delay` after it arrived,
    // from a raw socket bound to that address, with the request's identifier, sequence and payload.
    DelayedEchoResponder(IpAddress address, std::chrono::milliseconds delay);
    ~DelayedEchoResponder();
    DelayedEchoResponder(const DelayedEchoResponder&) = delete;
    DelayedEchoResponder& operator=(const DelayedEchoResponder&) = delete;

    // Whether the kernel's answers are off and the responder listens.
    bool ok() const { return ok_; }

private:
    void serve();

    IpAddress address_;
    std::chrono::milliseconds delay_;
    int socket_ = -1;
    int stop_ = -1;
    bool ok_ = false;
    std::thread thread_;
};

} // namespace vessa::test
