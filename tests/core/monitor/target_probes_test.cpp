// The target probes' edges on loopback: a target whose host did not resolve, refusals counted as
// answers, the size of a DNS answer that counts, and IPv6 for the automatic probe.
#include "core/monitor/target_probes.hpp"

#include <atomic>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <gtest/gtest.h>

#include "core/runtime/runtime.hpp"

namespace vessa::monitor {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using Milliseconds = std::chrono::duration<double, std::milli>;

// Loopback addresses of this file's own, so servers on well-known ports here meet no other test's.
IpAddress loopback(std::uint8_t last)
{
    return IpAddress(Ipv4Address({127, 84, 0, last}));
}

// A UDP server on port 53 of a loopback address that answers each datagram with `reply_size`
// zero bytes (none when empty) and remembers the size of the last question.
class SizedDnsAnswer {
public:
    SizedDnsAnswer(IpAddress address, std::optional<std::size_t> reply_size)
        : socket_(io_, {address, 53}), reply_size_(reply_size)
    {
        receive();
        thread_ = std::thread([this] { io_.run(); });
    }
    ~SizedDnsAnswer()
    {
        io_.stop();
        thread_.join();
    }

    std::size_t question_size() const { return question_size_; }

private:
    void receive()
    {
        socket_.async_receive_from(asio::buffer(question_), peer_, [this](boost::system::error_code error, std::size_t size) {
            if (error) {
                return;
            }
            question_size_ = size;
            if (reply_size_) {
                const std::vector<std::uint8_t> reply(*reply_size_);
                boost::system::error_code ignored;
                socket_.send_to(asio::buffer(reply), peer_, 0, ignored);
            }
            receive();
        });
    }

    asio::io_context io_;
    asio::ip::udp::socket socket_;
    std::optional<std::size_t> reply_size_;
    std::array<std::uint8_t, 512> question_{};
    asio::ip::udp::endpoint peer_;
    std::atomic<std::size_t> question_size_{0};
    std::thread thread_;
};

class TargetProbesTest : public testing::Test {
protected:
    template <class T>
    T run(asio::awaitable<T> task)
    {
        return runtime.block_on(std::move(task));
    }

    Runtime runtime{{.io_threads = 2, .blocking_threads = 2}};
};

TEST_F(TargetProbesTest, AServiceTargetWhoseHostDidNotResolveShowsItsHostAndSendsNothing)
{
    const std::vector<std::pair<std::string, ProbeSpec>> cases{
        {"icmp", IcmpProbe{}},
        {"tcp", TcpProbe{}},
        {"icmp then tcp", IcmpThenTcpProbe{std::nullopt, true}},
        {"icmp without tcp", IcmpThenTcpProbe{std::nullopt, false}},
        {"auto", AutoProbe{}},
    };
    for (const auto& [name, spec] : cases) {
        SCOPED_TRACE(name);
        TickProbe probe;
        probe.id = "svc";
        probe.label = "Service";
        probe.host = "does-not-resolve.example";
        probe.timeout = 30s;
        probe.spec = spec;
        const auto start = std::chrono::steady_clock::now();
        const auto result = run(probe_target(probe));
        const Milliseconds took = std::chrono::steady_clock::now() - start;
        EXPECT_FALSE(result.latency_ms);
        EXPECT_EQ(result.address, "does-not-resolve.example");
        EXPECT_EQ(result.id, "svc");
        EXPECT_EQ(result.label, "Service");
        EXPECT_FALSE(result.icmp_answered);
        EXPECT_FALSE(result.inconclusive);
        // Nothing was sent, so nothing was waited for: far below the 30 s a silent send would hold.
        EXPECT_LT(took.count(), 10'000.0);
    }
}

TEST_F(TargetProbesTest, ARefusedConnectIsAnAnswer)
{
    // Nothing listens on 127.84.0.2: every port refuses at once.
    EXPECT_TRUE(run(tcp_connect_three(loopback(2), 80, 443, 53)));
    EXPECT_TRUE(run(probe_tcp(loopback(2))));

    // Port 80 refuses while 443 accepts: the probe answers (from port 80, the first in order).
    asio::io_context io;
    asio::ip::tcp::acceptor accepting(io, {loopback(3), 443});
    EXPECT_TRUE(run(tcp_connect_three(loopback(3), 80, 443, 53)));
    EXPECT_TRUE(run(tcp_connect_three(loopback(3), 443, 80, 53)));
}

TEST_F(TargetProbesTest, ADnsAnswerCountsFromTwelveBytes)
{
    struct Case {
        const char* name;
        std::optional<std::size_t> reply_size;
        bool counted;
    };
    const std::vector<Case> cases{
        {"no answer", std::nullopt, false},
        {"empty datagram", 0, false},
        {"eleven bytes", 11, false},
        {"twelve bytes", 12, true},
        {"a full answer", 45, true},
    };
    std::uint8_t last = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const IpAddress resolver = loopback(last++);
        SizedDnsAnswer server(resolver, c.reply_size);
        const auto latency = run(probe_dns(resolver));
        EXPECT_EQ(latency.has_value(), c.counted);
        if (latency) {
            EXPECT_GE(*latency, 0.0);
        }
        EXPECT_EQ(server.question_size(), dns_probe_query().size());
    }
}

TEST_F(TargetProbesTest, TheAutomaticProbeAnswersNothingForIpv6AtOnce)
{
    // Nothing listens on ::1, so a connect would be refused, and a refusal is an answer: the
    // probe answers nothing only when it tries nothing.
    const auto answer = run(probe_auto(IpAddress(asio::ip::make_address_v6("::1"))));
    EXPECT_FALSE(answer);

    TickProbe probe;
    probe.host = "v6.example";
    probe.spec = AutoProbe{IpAddress(asio::ip::make_address_v6("::1"))};
    const auto result = run(probe_target(probe));
    EXPECT_FALSE(result.latency_ms);
    EXPECT_EQ(result.address, "::1");
}

} // namespace
} // namespace vessa::monitor
