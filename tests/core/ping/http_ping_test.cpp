// http_ping against a loopback server whose behaviour each test picks: an answer 60 ms late,
// an endless head, a server that closes kept-alive connections, one that never answers.
#include "core/ping/http_ping.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/common/clock.hpp"
#include "core/runtime/run_all.hpp"
#include "core/runtime/runtime.hpp"
#include "tests/support/load_allowance.hpp"
#include "tests/support/timed_call.hpp"

namespace vessa {
namespace {

using namespace std::chrono_literals;

const RuntimeOptions test_runtime{.io_threads = 4, .blocking_threads = 4};

enum class Behaviour { answer_late, endless_head, close_after_answer, silent };

// Serves port 80 of one loopback address, one connection at a time.
class HttpServer {
public:
    HttpServer(const std::string& address, Behaviour behaviour)
        : behaviour_(behaviour)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(80);
        where.sin_addr.s_addr = htonl(parse_ip(address)->to_v4().to_uint());
        ok_ = ::bind(listener_, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0 && ::listen(listener_, 8) == 0;
        thread_ = std::thread([this] { serve(); });
    }
    ~HttpServer()
    {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }

    bool ok() const { return ok_; }
    int connections() const { return connections_; }
    std::string last_request() const
    {
        std::lock_guard lock(mutex_);
        return last_request_;
    }

private:
    void serve()
    {
        while (!stopping_) {
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) {
                return;
            }
            ++connections_;
            handle(connection);
            ::close(connection);
        }
    }

    void handle(int connection)
    {
        std::string request;
        char buffer[2048];
        while (!stopping_) {
            const auto got = ::recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0) {
                return;
            }
            request.append(buffer, static_cast<std::size_t>(got));
            if (request.find("\r\n\r\n") == std::string::npos) {
                continue;
            }
            {
                std::lock_guard lock(mutex_);
                last_request_ = request;
            }
            request.clear();
            switch (behaviour_) {
            case Behaviour::silent:
                continue;
            case Behaviour::answer_late:
                std::this_thread::sleep_for(60ms);
                break;
            case Behaviour::endless_head: {
                const std::string head = "HTTP/1.1 200 OK\r\nX-Filler: " + std::string(20'000, 'a');
                ::send(connection, head.data(), head.size(), MSG_NOSIGNAL);
                continue;
            }
            default:
                break;
            }
            const std::string answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
            ::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
            if (behaviour_ == Behaviour::close_after_answer) {
                return;
            }
        }
    }

    Behaviour behaviour_;
    int listener_ = -1;
    bool ok_ = false;
    std::atomic<bool> stopping_ = false;
    std::atomic<int> connections_ = 0;
    mutable std::mutex mutex_;
    std::string last_request_;
    std::thread thread_;
};

TEST(HttpPingTest, RequestTextBracketsIpv6)
{
    EXPECT_EQ(http_ping_request(*parse_ip("192.0.2.7")),
        "HEAD / HTTP/1.1\r\nHost: 192.0.2.7\r\nConnection: keep-alive\r\n\r\n");
    EXPECT_EQ(http_ping_request(*parse_ip("2001:db8::1")),
        "HEAD / HTTP/1.1\r\nHost: [2001:db8::1]\r\nConnection: keep-alive\r\n\r\n");
}

// The server answers each request 60 ms late: every probe on the kept-alive connection measures
// its own exchange, that long at least.
TEST(HttpPingTest, KeptAliveConnectionServesRepeatedProbesAnd404Counts)
{
    HttpServer server("127.0.0.31", Behaviour::answer_late);
    ASSERT_TRUE(server.ok());
    Runtime runtime(test_runtime);
    HttpPingTarget target(*parse_ip("127.0.0.31"));
    for (int round = 0; round < 3; ++round) {
        const auto time = test::timed([&] { return runtime.block_on(http_ping(target)); });
        ASSERT_TRUE(time.result) << round;
        EXPECT_GE(*time.result, 60.0) << round;
        EXPECT_LE(*time.result, time.took_ms) << round;
        EXPECT_TRUE(target.connection);
    }
    EXPECT_EQ(server.connections(), 1);
    EXPECT_EQ(server.last_request(), "HEAD / HTTP/1.1\r\nHost: 127.0.0.31\r\nConnection: keep-alive\r\n\r\n");
}

TEST(HttpPingTest, TimeRunsFromTheWriteToTheFirstByte)
{
    HttpServer server("127.0.0.32", Behaviour::answer_late);
    ASSERT_TRUE(server.ok());
    Runtime runtime(test_runtime);
    HttpPingTarget target(*parse_ip("127.0.0.32"));
    const auto time = test::timed([&] { return runtime.block_on(http_ping(target)); });
    ASSERT_TRUE(time.result);
    EXPECT_GE(*time.result, 60.0);
    EXPECT_LE(*time.result, time.took_ms);
}

TEST(HttpPingTest, OverlongHeadWithoutBlankLineStillAnswers)
{
    HttpServer server("127.0.0.33", Behaviour::endless_head);
    ASSERT_TRUE(server.ok());
    Runtime runtime(test_runtime);
    HttpPingTarget target(*parse_ip("127.0.0.33"));
    EXPECT_TRUE(runtime.block_on(http_ping(target)));
}

TEST(HttpPingTest, ClosedConnectionFailsOnceThenReconnects)
{
    HttpServer server("127.0.0.34", Behaviour::close_after_answer);
    ASSERT_TRUE(server.ok());
    Runtime runtime(test_runtime);
    HttpPingTarget target(*parse_ip("127.0.0.34"));
    ASSERT_TRUE(runtime.block_on(http_ping(target)));
    // Let the server's close reach us.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(runtime.block_on(http_ping(target)));
    EXPECT_FALSE(target.connection);
    EXPECT_TRUE(runtime.block_on(http_ping(target)));
    EXPECT_EQ(server.connections(), 2);
}

TEST(HttpPingTest, RefusedAndSilentServersAnswerNothing)
{
    Runtime runtime(test_runtime);
    HttpPingTarget refused(*parse_ip("127.0.0.35"));
    EXPECT_FALSE(runtime.block_on(http_ping(refused)));
    EXPECT_FALSE(refused.connection);

    HttpServer server("127.0.0.36", Behaviour::silent);
    ASSERT_TRUE(server.ok());
    HttpPingTarget silent(*parse_ip("127.0.0.36"));
    const Instant start = MonotonicClock::now();
    EXPECT_FALSE(runtime.block_on(http_ping(silent)));
    const auto waited = MonotonicClock::now() - start;
    // The 2.5 s limit, written out here so that a limit changed in the code does not move the bound.
    // The load allowance is shorter than the limit, so that the limit doubled, or a read with no
    // end, ends past the bound.
    EXPECT_GE(waited, 2500ms);
    EXPECT_LE(waited, 2500ms + test::kLoadAllowance);
    EXPECT_FALSE(silent.connection);
}

} // namespace
} // namespace vessa
