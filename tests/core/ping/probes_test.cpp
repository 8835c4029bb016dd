// The asynchronous probes on loopback: echoes through both socket kinds and both families, many
// echoes in flight at once, the TCP stand-in, and a silent address in a child namespace. A case that
// checks a claimed time runs in a child namespace too, where the answer comes late by a known time.
#include "core/ping/probes.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/runtime/run_all.hpp"
#include "core/runtime/runtime.hpp"
#include "tests/support/child_network.hpp"
#include "tests/support/delayed_echo_responder.hpp"
#include "tests/support/load_allowance.hpp"
#include "tests/support/timed_call.hpp"

namespace vessa {
namespace {

using namespace std::chrono_literals;

const RuntimeOptions probe_test_runtime{.io_threads = 4, .blocking_threads = 4};

const IpAddress loopback = *parse_ip("127.0.0.1");

// The limit of an echo or a connect that must be answered: far past any loopback answer, so that a
// busy machine does not turn an answer into a time-out. The cases check that the answer came, and
// by which way; how fast is the benchmarks' business.
constexpr auto probes_answer_limit = std::chrono::seconds(30);

// Where a case checks a claimed time, the answer comes at least this late: the test's own echo
// responder waits this long before it answers.
constexpr auto probes_echo_delay = std::chrono::milliseconds(200);
constexpr double probes_echo_delay_ms = 200.0;

// A connect whose first SYN is dropped is answered after the kernel resends it, a second later
// (less a tick of the kernel's timers).
constexpr double probes_resent_syn_ms = 900.0;

// Drops the first SYN to port 443 in this namespace (both families), and lets every later one
// through.
bool probes_drop_first_syn()
{
    return testing::shell("nft add table inet syn && nft add chain inet syn out '{ type filter hook output priority 0; }' "
                          "&& nft add rule inet syn out tcp dport 443 tcp flags syn limit rate 1/hour burst 1 packets drop");
}

// Whether a connection waits in the accept queue of listening socket `fd`: the connect that
// answered reached this listener and no other.
bool probes_listener_accepted(int fd)
{
    const int connection = ::accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (connection < 0) {
        return false;
    }
    ::close(connection);
    return true;
}

// A TCP listener that accepts (and keeps) connections on `address`:`port`.
class Listener {
public:
    Listener(const std::string& address, std::uint16_t port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(port);
        where.sin_addr.s_addr = htonl(parse_ip(address)->to_v4().to_uint());
        const int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0 && ::listen(fd_, 16) == 0;
    }
    ~Listener() { ::close(fd_); }
    bool ok() const { return ok_; }
    bool accepted() const { return probes_listener_accepted(fd_); }

private:
    int fd_ = -1;
    bool ok_ = false;
};

TEST(ProbesTest, EchoThroughBothFamilies)
{
    // A responder of the test's own answers, late by a known time: the round trip is in
    // milliseconds, measured within the call, and holds that time.
    const std::string report = testing::run_in_child_network([] {
        Runtime runtime(probe_test_runtime);
        const IcmpClients clients = create_icmp_clients(runtime.executor());
        if (!clients.v4 || !clients.v6 || clients.v4->kind() != platform::IcmpSocketKind::raw) {
            return std::string("expected raw clients of both families");
        }
        for (const auto& address : {loopback, *parse_ip("::1")}) {
            const test::DelayedEchoResponder responder(address, probes_echo_delay);
            if (!responder.ok()) {
                return "no responder on " + address.to_string();
            }
            const auto echo = test::timed([&] { return runtime.block_on(icmp_ping(clients, address, 7, 1, probes_answer_limit)); });
            if (!echo.result || *echo.result < probes_echo_delay_ms - test::kStampSlackMs
                || *echo.result > echo.took_ms + test::kStampSlackMs) {
                return address.to_string() + ": round trip " + (echo.result ? std::to_string(*echo.result) : "none")
                    + " ms, the call took " + std::to_string(echo.took_ms) + " ms";
            }
        }
        return std::string();
    });
    EXPECT_EQ(report, "");
}

// Many echoes with the same identifier and sequence, to one address and to several, all in
// flight together: each must get a reply of its own.
std::string concurrent_echoes(Runtime& runtime, const IcmpClients& clients)
{
    std::vector<boost::asio::awaitable<std::optional<double>>> echoes;
    for (int index = 0; index < 150; ++index) {
        const auto target = *parse_ip("127.0.0." + std::to_string(1 + index % 5));
        echoes.push_back(icmp_ping(clients, target, 0x4242, 9, probes_answer_limit));
    }
    int answered = 0;
    for (const auto& echo : runtime.block_on(run_all(std::move(echoes)))) {
        answered += echo.has_value() ? 1 : 0;
    }
    if (answered != 150) {
        return std::to_string(answered) + " of 150 echoes answered";
    }
    if (clients.v4->waiting() != 0) {
        return "echoes still registered";
    }
    return {};
}

TEST(ProbesTest, ConcurrentEchoesWithEqualIdsEachGetTheirReply)
{
    Runtime runtime(probe_test_runtime);
    const IcmpClients clients = create_icmp_clients(runtime.executor());
    ASSERT_TRUE(clients.v4);
    EXPECT_EQ(concurrent_echoes(runtime, clients), "");
}

TEST(ProbesTest, DatagramClientWorksAndMissingClientsFallBackToTcp)
{
    const std::string report = testing::run_in_child_network([] {
        std::ofstream("/proc/sys/net/ipv4/ping_group_range") << "0 0";
        if (!testing::drop_net_raw()) {
            return std::string("cannot drop CAP_NET_RAW");
        }
        Runtime runtime(probe_test_runtime);
        const IcmpClients clients = create_icmp_clients(runtime.executor());
        if (!clients.v4 || clients.v4->kind() != platform::IcmpSocketKind::datagram) {
            return std::string("expected a datagram client");
        }
        if (auto problem = concurrent_echoes(runtime, clients); !problem.empty()) {
            return problem;
        }
        std::ofstream("/proc/sys/net/ipv4/ping_group_range") << "1 0";
        const IcmpClients none = create_icmp_clients(runtime.executor());
        if (none.v4 || none.v6) {
            return std::string("no client may exist without permission");
        }
        // Nothing listens on 443 yet: refused, nothing.
        if (runtime.block_on(icmp_ping(none, loopback, 1, 1, 1s))) {
            return std::string("a refused connect must answer nothing");
        }
        Listener listener("127.0.0.1", 443);
        if (!listener.ok() || !probes_drop_first_syn()) {
            return std::string("cannot listen on 443 behind a dropped SYN");
        }
        const auto connect = test::timed([&] { return runtime.block_on(icmp_ping(none, loopback, 1, 1, probes_answer_limit)); });
        if (!connect.result || *connect.result < probes_resent_syn_ms || *connect.result > connect.took_ms) {
            return std::string("the TCP stand-in should answer the connect time");
        }
        if (!listener.accepted()) {
            return std::string("the answer was not a connect to the listener on 443");
        }
        return std::string();
    });
    EXPECT_EQ(report, "");
}

TEST(ProbesTest, MissingIpv6ClientMakesATcpConnect)
{
    const std::string report = testing::run_in_child_network([] {
        Runtime runtime(probe_test_runtime);
        IcmpClients clients = create_icmp_clients(runtime.executor());
        clients.v6.reset();
        const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in6 where{};
        where.sin6_family = AF_INET6;
        where.sin6_port = htons(443);
        where.sin6_addr = in6addr_loopback;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || ::listen(fd, 4) != 0
            || !probes_drop_first_syn()) {
            ::close(fd);
            return std::string("cannot listen on [::1]:443 behind a dropped SYN");
        }
        const auto answer = test::timed([&] { return runtime.block_on(icmp_ping(clients, *parse_ip("::1"), 1, 1, probes_answer_limit)); });
        const bool reached_the_listener = probes_listener_accepted(fd);
        ::close(fd);
        if (!answer.result || !reached_the_listener) {
            return std::string("no connect to the listener on [::1]:443");
        }
        if (*answer.result < probes_resent_syn_ms || *answer.result > answer.took_ms) {
            return "connect time " + std::to_string(*answer.result) + " ms, the call took " + std::to_string(answer.took_ms) + " ms";
        }
        return std::string();
    });
    EXPECT_EQ(report, "");
}

TEST(ProbesTest, TcpFallbackAnswersOnlyEstablishedConnections)
{
    const std::string report = testing::run_in_child_network([] {
        Runtime runtime(probe_test_runtime);
        Listener listener("127.0.0.21", 443);
        if (!listener.ok() || !probes_drop_first_syn()) {
            return std::string("cannot listen on 443 behind a dropped SYN");
        }
        const auto accepted = test::timed([&] { return runtime.block_on(tcp_fallback_ping(*parse_ip("127.0.0.21"), probes_answer_limit)); });
        if (!accepted.result || !listener.accepted()) {
            return std::string("no connect to the listener");
        }
        if (*accepted.result < probes_resent_syn_ms || *accepted.result > accepted.took_ms) {
            return "connect time " + std::to_string(*accepted.result) + " ms, the call took " + std::to_string(accepted.took_ms) + " ms";
        }
        // Refused: nothing listens there.
        if (runtime.block_on(tcp_fallback_ping(*parse_ip("127.0.0.22"), probes_answer_limit))) {
            return std::string("a refused connect answered");
        }
        return std::string();
    });
    EXPECT_EQ(report, "");
}

// Echoes to a silent address in a row, and the limit of a connect to it.
constexpr int probes_quick_pings_in_a_row = 5;
constexpr auto probes_connect_limit = std::chrono::seconds(3);

TEST(ProbesTest, SilentAddressesAnswerNothingAfterTheirTimeOut)
{
    const std::string report = testing::run_in_child_network([] {
        if (!testing::shell("nft add table ip t && nft add chain ip t in '{ type filter hook input priority 0; }' "
                            "&& nft add rule ip t in ip daddr 127.0.0.8 drop")) {
            return std::string("filter setup failed");
        }
        Runtime runtime(probe_test_runtime);
        const IcmpClients clients = create_icmp_clients(runtime.executor());
        const IpAddress silent = *parse_ip("127.0.0.8");
        // quick_ping's 900 ms is its own, too short for a load allowance to stay clear of the same
        // time-out doubled: echoes in a row add up the time-outs, which a doubled one would make
        // whole seconds longer, far more than a few late wake-ups add.
        Instant start = MonotonicClock::now();
        for (std::uint16_t sequence = 1; sequence <= probes_quick_pings_in_a_row; ++sequence) {
            if (runtime.block_on(quick_ping(clients, silent, 3, sequence))) {
                return std::string("a silent address answered an echo");
            }
        }
        auto waited = MonotonicClock::now() - start;
        if (waited < probes_quick_pings_in_a_row * 900ms
            || waited > probes_quick_pings_in_a_row * 900ms + 2 * test::kLoadAllowance) {
            return "quick_ping did not wait 900 ms: " + std::to_string(probes_quick_pings_in_a_row) + " took "
                + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()) + " ms";
        }
        // A limit longer than the load allowance: the same limit doubled, or the kernel's own
        // connect time-out (minutes), ends seconds past it.
        start = MonotonicClock::now();
        if (runtime.block_on(tcp_fallback_ping(silent, probes_connect_limit))) {
            return std::string("a silent address answered a connect");
        }
        waited = MonotonicClock::now() - start;
        if (waited < probes_connect_limit || waited > probes_connect_limit + test::kLoadAllowance) {
            return "the connect did not stop at its time-out: it took "
                + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()) + " ms";
        }
        return std::string();
    });
    EXPECT_EQ(report, "");
}

TEST(ProbesTest, ClosingTheClientEndsWaitingEchoes)
{
    const std::string report = testing::run_in_child_network([] {
        if (!testing::shell("nft add table ip t && nft add chain ip t in '{ type filter hook input priority 0; }' "
                            "&& nft add rule ip t in ip daddr 127.0.0.8 drop")) {
            return std::string("filter setup failed");
        }
        Runtime runtime(probe_test_runtime);
        const IcmpClients clients = create_icmp_clients(runtime.executor());
        auto echo = boost::asio::co_spawn(runtime.executor(), clients.v4->ping(*parse_ip("127.0.0.8"), 1, 1, {}, 10s),
            boost::asio::use_future);
        while (clients.v4->waiting() == 0) {
            std::this_thread::sleep_for(1ms);
        }
        clients.v4->close();
        // An echo that kept waiting would end at its own 10 s time-out, and say so: the error tells
        // which ended it, whenever a busy machine lets it end.
        if (echo.wait_for(60s) != std::future_status::ready) {
            return std::string("the echo never ended");
        }
        const auto result = echo.get();
        if (result || result.error() != IcmpClientError::closed) {
            return std::string("the echo was not ended by the close");
        }
        return std::string();
    });
    EXPECT_EQ(report, "");
}

// A runtime torn down while echoes wait (a test or a shutdown that does not stop its tasks first)
// destroys their frames, and with them the last owners of the client.
TEST(ProbesTest, DestroyingTheRuntimeWhileEchoesWait)
{
    const std::string report = testing::run_in_child_network([] {
        if (!testing::shell("nft add table ip t && nft add chain ip t in '{ type filter hook input priority 0; }' "
                            "&& nft add rule ip t in ip daddr 127.0.0.8 drop")) {
            return std::string("filter setup failed");
        }
        auto runtime = std::make_unique<Runtime>(test_runtime);
        std::weak_ptr<IcmpClient> watched;
        {
            const IcmpClients clients = create_icmp_clients(runtime->executor());
            watched = clients.v4;
            for (std::uint16_t sequence = 1; sequence <= 8; ++sequence) {
                runtime->spawn_detached(
                    [](IcmpClients owned, std::uint16_t number) -> boost::asio::awaitable<void> {
                        (void)co_await icmp_ping(owned, *parse_ip("127.0.0.8"), 9, number, 10s);
                    }(clients, sequence),
                    "echo");
            }
            while (clients.v4->waiting() < 8) {
                std::this_thread::sleep_for(1ms);
            }
        }
        runtime.reset();
        if (!watched.expired()) {
            return std::string("the waiting echoes kept the client alive past the runtime");
        }
        return std::string();
    });
    EXPECT_EQ(report, "");
}

} // namespace
} // namespace vessa
