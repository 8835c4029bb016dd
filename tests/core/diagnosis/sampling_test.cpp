// A diagnosis ping series waits for each echo as long as it is told: an answer later than the wait
// is a loss, one within it a round trip. The answers come from a responder of the test's own, a
// known time late, in a child namespace.
#include "core/diagnosis/sampling.hpp"

#include <gtest/gtest.h>

#include "core/runtime/runtime.hpp"
#include "tests/support/child_network.hpp"
#include "tests/support/delayed_echo_responder.hpp"
#include "tests/support/timed_call.hpp"

namespace vessa::diagnosis {
namespace {

using namespace std::chrono_literals;

// Later than the program's own 900 ms, so that a series that kept to it loses every echo.
constexpr auto kAnswerDelay = 1'500ms;
constexpr double kAnswerDelayMs = 1'500.0;

TEST(SamplingTest, EchoesWaitAsLongAsTheSeriesIsTold)
{
    const std::string report = testing::run_in_child_network([] {
        Runtime runtime({.io_threads = 2, .blocking_threads = 2});
        const IcmpClients clients = create_icmp_clients(runtime.executor());
        const IpAddress loopback = *parse_ip("127.0.0.1");
        const vessa::test::DelayedEchoResponder responder(loopback, kAnswerDelay);
        if (!clients.v4 || !responder.ok()) {
            return std::string("no echo client or no responder");
        }
        // Far past the answer's time, whatever the load: every echo is answered, and not sooner
        // than the responder allows.
        const auto patient = runtime.block_on(ping_samples(clients, loopback, 2, 0, 0, 10s));
        if (patient.received != 2 || !patient.min_ms || *patient.min_ms < kAnswerDelayMs - vessa::test::kStampSlackMs) {
            return "waiting 10 s: " + std::to_string(patient.received) + " of 2 answered, fastest "
                + std::to_string(patient.min_ms.value_or(0.0)) + " ms";
        }
        // Shorter than the answer's time: both are lost, however fast the machine.
        const auto hasty = runtime.block_on(ping_samples(clients, loopback, 2, 0, 0, 300ms));
        if (hasty.received != 0 || hasty.sent != 2) {
            return "waiting 300 ms: " + std::to_string(hasty.received) + " of " + std::to_string(hasty.sent)
                + " answered";
        }
        return std::string();
    });
    EXPECT_EQ(report, "");
}

} // namespace
} // namespace vessa::diagnosis
