// The captive-portal check against small HTTP servers on loopback that misbehave the ways real
// portals and check endpoints do.
#include "core/monitor/captive_check.hpp"

#include <atomic>
#include <mutex>
#include <thread>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffers_iterator.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include "core/runtime/run_all.hpp"
#include "core/runtime/runtime.hpp"

namespace vessa::monitor {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

enum class Behaviour {
    keep_alive,         // answers every request on the connection
    close_after_answer, // answers, then closes the connection as an idle timer would
    body_after_head,    // answers a HEAD with a body as well
    not_http,           // answers with something else
    slow,               // answers after 1.5 s
};

// One HTTP server on 127.0.0.1 and an ephemeral port, on a thread of its own.
class LoopbackHttp {
public:
    explicit LoopbackHttp(Behaviour behaviour) : behaviour_(behaviour), acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0})
    {
        asio::co_spawn(io_, accept(), asio::detached);
        thread_ = std::thread([this] { io_.run(); });
    }
    ~LoopbackHttp()
    {
        io_.stop();
        thread_.join();
    }

    std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
    int connections() const { return connections_; }
    // The path of every request read, in order.
    std::vector<std::string> paths() const
    {
        std::lock_guard lock(mutex_);
        return paths_;
    }

private:
    asio::awaitable<void> accept()
    {
        for (;;) {
            auto [error, socket] = co_await acceptor_.async_accept(asio::as_tuple(asio::use_awaitable));
            if (error) {
                co_return;
            }
            ++connections_;
            asio::co_spawn(io_, serve(std::move(socket)), asio::detached);
        }
    }

    asio::awaitable<void> serve(tcp::socket socket)
    {
        asio::streambuf buffer;
        for (;;) {
            auto [error, size] = co_await asio::async_read_until(socket, buffer, "\r\n\r\n", asio::as_tuple(asio::use_awaitable));
            if (error) {
                co_return;
            }
            std::string head(asio::buffers_begin(buffer.data()), asio::buffers_begin(buffer.data()) + size);
            buffer.consume(size);
            if (head.starts_with("HEAD ")) {
                std::lock_guard lock(mutex_);
                paths_.push_back(head.substr(5, head.find(' ', 5) - 5));
            }
            std::string answer = "HTTP/1.1 204 No Content\r\n\r\n";
            if (behaviour_ == Behaviour::body_after_head) {
                answer = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello";
            } else if (behaviour_ == Behaviour::not_http) {
                answer = "SSH-2.0-server\r\n\r\n";
            } else if (behaviour_ == Behaviour::slow) {
                asio::steady_timer timer(io_, 1500ms);
                co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
            }
            co_await asio::async_write(socket, asio::buffer(answer), asio::as_tuple(asio::use_awaitable));
            if (behaviour_ == Behaviour::close_after_answer) {
                boost::system::error_code ignored;
                socket.shutdown(tcp::socket::shutdown_both, ignored);
                socket.close(ignored);
                co_return;
            }
        }
    }

    Behaviour behaviour_;
    asio::io_context io_;
    tcp::acceptor acceptor_;
    std::thread thread_;
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> paths_;
};

class CaptiveCheckTest : public testing::Test {
protected:
    CaptiveResult check(CaptiveCheckSlot& slot, std::vector<std::string> extra = {}, std::chrono::milliseconds timeout = 3s)
    {
        return runtime.block_on(captive_check(slot, extra, timeout));
    }

    Runtime runtime{{.io_threads = 2, .blocking_threads = 2}};
};

std::vector<CaptiveEndpoint> endpoints_on(const LoopbackHttp& server, int count = 1)
{
    std::vector<CaptiveEndpoint> endpoints;
    for (int i = 0; i < count; ++i) {
        endpoints.push_back({"127.0.0.1", "/check" + std::to_string(i), server.port()});
    }
    return endpoints;
}

TEST_F(CaptiveCheckTest, KeepsOneConnectionWhileTheServerKeepsIt)
{
    LoopbackHttp server(Behaviour::keep_alive);
    CaptiveCheckSlot slot(endpoints_on(server));
    for (int i = 0; i < 3; ++i) {
        const auto result = check(slot);
        ASSERT_TRUE(result.latency_ms.has_value()) << i;
        EXPECT_GE(*result.latency_ms, 0.0);
    }
    EXPECT_EQ(server.connections(), 1);
    EXPECT_EQ(slot.rotation(), 0u);
    EXPECT_TRUE(slot.holds_connection());
}

TEST_F(CaptiveCheckTest, AConnectionClosedWhileIdleIsReplacedWithinTheSameCheck)
{
    LoopbackHttp server(Behaviour::close_after_answer);
    CaptiveCheckSlot slot(endpoints_on(server));
    for (int i = 0; i < 4; ++i) {
        // Give the close time to arrive, as it would between two ticks.
        std::this_thread::sleep_for(50ms);
        const auto result = check(slot);
        EXPECT_TRUE(result.latency_ms.has_value()) << "check " << i;
    }
    // No false miss, so no rotation; every check after the first needed a new connection.
    EXPECT_EQ(slot.rotation(), 0u);
    EXPECT_EQ(server.connections(), 4);
}

TEST_F(CaptiveCheckTest, BytesAfterTheHeadAreNeverReadAsTheNextAnswer)
{
    LoopbackHttp server(Behaviour::body_after_head);
    CaptiveCheckSlot slot(endpoints_on(server));
    for (int i = 0; i < 3; ++i) {
        const auto result = check(slot);
        EXPECT_TRUE(result.latency_ms.has_value()) << "check " << i;
        EXPECT_FALSE(slot.holds_connection());
    }
    EXPECT_EQ(slot.rotation(), 0u);
    EXPECT_EQ(server.connections(), 3);
}

TEST_F(CaptiveCheckTest, FailuresRotateThroughBuiltInsThenExtraHosts)
{
    LoopbackHttp server(Behaviour::not_http);
    CaptiveCheckSlot slot(endpoints_on(server, 3));
    // Two extra hosts: addresses where nothing listens, so their checks fail without a request.
    const std::vector<std::string> extra{"127.0.0.1", "127.0.0.1"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FALSE(check(slot, extra).latency_ms.has_value());
        EXPECT_EQ(slot.rotation(), static_cast<std::uint64_t>(i + 1));
        EXPECT_FALSE(slot.holds_connection());
    }
    // Five endpoints: 0, 1, 2, the two extra hosts, then 0 again.
    EXPECT_EQ(server.paths(), (std::vector<std::string>{"/check0", "/check1", "/check2", "/check0"}));
    EXPECT_EQ(server.connections(), 4);
}

TEST_F(CaptiveCheckTest, ASecondCheckWhileOneRunsIsSkippedNotFailed)
{
    LoopbackHttp server(Behaviour::slow);
    CaptiveCheckSlot slot(endpoints_on(server));
    std::vector<boost::asio::awaitable<CaptiveResult>> checks;
    const std::vector<std::string> none;
    checks.push_back(captive_check(slot, none, 10s));
    checks.push_back(captive_check(slot, none, 10s));
    const auto results = runtime.block_on(run_all(std::move(checks)));
    const int busy = (results[0].busy ? 1 : 0) + (results[1].busy ? 1 : 0);
    EXPECT_EQ(busy, 1);
    EXPECT_TRUE(results[0].latency_ms.has_value() || results[1].latency_ms.has_value());
    EXPECT_EQ(slot.rotation(), 0u);
}

TEST_F(CaptiveCheckTest, ADeadlineFailsTheCheckAndRotates)
{
    LoopbackHttp server(Behaviour::slow);
    CaptiveCheckSlot slot(endpoints_on(server, 2));
    EXPECT_FALSE(check(slot, {}, 200ms).latency_ms.has_value());
    EXPECT_EQ(slot.rotation(), 1u);
    EXPECT_FALSE(slot.holds_connection());
}

TEST(CaptiveAnswerTest, WhenTheReadEndsAndWhetherTheConnectionIsKept)
{
    struct Case {
        std::string bytes;
        bool closed;
        CaptiveAnswer expected;
    };
    const Case cases[] = {
        {"HTTP/1.1 204 No Content\r\n", false, {false, false, false}},
        {"HTTP/1.1 204 No Content\r\n\r\n", false, {true, true, true}},
        {"HTTP/1.0 200 OK\r\nServer: x\r\n\r\n", false, {true, true, true}},
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, {true, true, false}},
        {"HTTP/1.1 302 Found\r\nConnection: Close\r\n\r\n", false, {true, true, false}},
        {"HTTP/1.1 204 No Content\r\n\r\n", true, {true, true, false}},
        {"HTTP/1.1 204", true, {true, true, false}},
        {"", true, {true, false, false}},
        {"SSH-2.0-server\r\n\r\n", false, {true, false, false}},
        {"HTTP/2 200\r\n\r\n", false, {true, false, false}},
        {"HTTP/1.1 200 OK\r\nX: " + std::string(16'400, 'a'), false, {true, true, false}},
    };
    for (const auto& c : cases) {
        const auto answer = assess_captive_answer(c.bytes, c.closed);
        EXPECT_EQ(answer.done, c.expected.done) << c.bytes.substr(0, 40);
        EXPECT_EQ(answer.http, c.expected.http) << c.bytes.substr(0, 40);
        EXPECT_EQ(answer.keep, c.expected.keep) << c.bytes.substr(0, 40);
    }
}

TEST(CaptiveRequestTest, RequestText)
{
    EXPECT_EQ(captive_request({"connectivitycheck.gstatic.com", "/generate_204"}),
        "HEAD /generate_204 HTTP/1.1\r\nHost: connectivitycheck.gstatic.com\r\nConnection: keep-alive\r\n"
        "User-Agent: Vessa\r\n\r\n");
    EXPECT_EQ(builtin_captive_endpoints().size(), 3u);
}

} // namespace
} // namespace vessa::monitor
