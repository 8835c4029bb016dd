// The UPnP HTTP client against scripted servers on loopback: body caps, time-outs, refused values.
#include "core/upnp/upnp_http.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include "core/runtime/runtime.hpp"
#include "core/runtime/time_limit.hpp"
#include "core/upnp/soap.hpp"
#include "tests/support/fake_igd.hpp"
#include "tests/support/load_allowance.hpp"

namespace vessa::upnp {
namespace {

using namespace std::chrono_literals;
using boost::asio::ip::tcp;

// One step of a scripted answer: bytes to send, then a pause.
struct Step {
    std::string bytes;
    std::chrono::milliseconds pause{0};
};

// Accepts connections on 127.0.0.1 and answers each with the same script, blocking, one at a time.
class ScriptedServer {
public:
    explicit ScriptedServer(std::vector<Step> script)
        : script_(std::move(script)), acceptor_(io_, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0))
    {
        thread_ = std::thread([this] { serve(); });
    }
    ~ScriptedServer()
    {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        stop_.notify_all();
        boost::system::error_code ignored;
        tcp::socket wake(io_);
        wake.connect(acceptor_.local_endpoint(), ignored);
        thread_.join();
    }

    std::string url(const std::string& path = "/") const
    {
        return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + path;
    }
    int connections() const { return connections_; }
    std::string last_request() const
    {
        const std::lock_guard lock(mutex_);
        return last_request_;
    }

private:
    void serve()
    {
        while (!stopping_) {
            tcp::socket socket(io_);
            boost::system::error_code error;
            acceptor_.accept(socket, error);
            if (error || stopping_) {
                return;
            }
            ++connections_;
            boost::asio::streambuf request;
            boost::asio::read_until(socket, request, "\r\n\r\n", error);
            {
                const std::lock_guard lock(mutex_);
                last_request_.assign(boost::asio::buffers_begin(request.data()), boost::asio::buffers_end(request.data()));
            }
            for (const auto& step : script_) {
                boost::asio::write(socket, boost::asio::buffer(step.bytes), error);
                // A pause the server's end cuts short, so that a long one costs no wait at the end.
                std::unique_lock lock(mutex_);
                stop_.wait_for(lock, step.pause, [this] { return stopping_.load(); });
            }
            socket.shutdown(tcp::socket::shutdown_both, error);
        }
    }

    std::vector<Step> script_;
    boost::asio::io_context io_;
    tcp::acceptor acceptor_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::condition_variable stop_;
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::string last_request_;
};

std::string head(std::size_t content_length)
{
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(content_length) + "\r\nConnection: close\r\n\r\n";
}

class UpnpHttpTest : public testing::Test {
protected:
    // GET `url` and read the body; nothing when the request fails.
    std::optional<std::optional<std::string>> get(const std::string& url)
    {
        return runtime.block_on([](std::string url) -> boost::asio::awaitable<std::optional<std::optional<std::string>>> {
            HttpRequest request;
            request.url = *parse_url(url);
            request.headers = {{"Connection", "close"}};
            auto response = co_await http_send(*upnp_http_client(), std::move(request));
            if (!response) {
                co_return std::nullopt;
            }
            auto body = co_await read_body_limited(*response);
            co_return body;
        }(url));
    }

    Runtime runtime{{.io_threads = 2, .blocking_threads = 2}};
};

TEST_F(UpnpHttpTest, SendsUserAgentHostAndConnectionClose)
{
    ScriptedServer server({{head(2) + "ok"}});
    const auto body = get(server.url("/rootDesc.xml"));
    ASSERT_TRUE(body && *body);
    EXPECT_EQ(**body, "ok");
    const std::string request = server.last_request();
    EXPECT_TRUE(request.starts_with("GET /rootDesc.xml HTTP/1.1\r\n")) << request;
    EXPECT_NE(request.find("User-Agent: Vessa\r\n"), std::string::npos) << request;
    EXPECT_NE(request.find("Host: 127.0.0.1:"), std::string::npos) << request;
    EXPECT_NE(request.find("Connection: close\r\n"), std::string::npos) << request;
}

TEST_F(UpnpHttpTest, BodiesAreCappedAtTheLimitWithOrWithoutALength)
{
    const std::string at_limit(kMaxBodyBytes, 'a');
    const std::string over(300'000, 'b');
    {
        ScriptedServer server({{head(at_limit.size()) + at_limit}});
        const auto body = get(server.url());
        ASSERT_TRUE(body && *body);
        EXPECT_EQ((*body)->size(), kMaxBodyBytes);
    }
    {
        ScriptedServer server({{head(over.size()) + over}});
        const auto body = get(server.url());
        ASSERT_TRUE(body);
        EXPECT_FALSE(*body);
    }
    {
        // No length: the body runs to the end of the connection.
        ScriptedServer server({{"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + over}});
        const auto body = get(server.url());
        ASSERT_TRUE(body);
        EXPECT_FALSE(*body);
    }
    {
        ScriptedServer server({{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n"}});
        const auto body = get(server.url());
        ASSERT_TRUE(body && *body);
        EXPECT_EQ(**body, "abcde");
    }
}

TEST_F(UpnpHttpTest, InvalidUtf8IsReplaced)
{
    ScriptedServer server({{head(4) + "a\xFF\xFE" "b"}});
    const auto body = get(server.url());
    ASSERT_TRUE(body && *body);
    EXPECT_EQ(**body, "a\xEF\xBF\xBD\xEF\xBF\xBD" "b");
}

// The server stalls for a minute and then closes: a request that waited for it instead of its own
// 3 s would take the minute, and the 3 s doubled would end past the bound (the 3 s is written out
// here, so that a limit changed in the code does not move the bound with it).
TEST_F(UpnpHttpTest, ABodyThatStallsKeepsWhatArrivedWithinTheRequestTimeOut)
{
    ScriptedServer server({{head(10) + "part", 60s}});
    const auto started = std::chrono::steady_clock::now();
    const auto body = get(server.url());
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(body && *body);
    EXPECT_EQ(**body, "part");
    EXPECT_GE(took, 2'900ms);
    EXPECT_LE(took, 3'000ms + test::kLoadAllowance);
}

TEST_F(UpnpHttpTest, AHeadThatNeverComesFailsTheRequest)
{
    ScriptedServer server({{"", 60s}});
    EXPECT_FALSE(get(server.url()));
}

TEST_F(UpnpHttpTest, AClosedPortFailsAtOnce)
{
    EXPECT_FALSE(get("http://127.0.0.1:1/"));
}

TEST_F(UpnpHttpTest, SoapCallRefusesHeaderValuesWithControlCharactersBeforeSending)
{
    test::LoopbackIgd gateway(test::typical_gateway());
    const auto control = parse_url(gateway.description_url());
    ASSERT_TRUE(control);
    const auto call = [&](std::string type) {
        return runtime.block_on(soap_call(*upnp_http_client(), scan_pacer(8, 100), *control, std::move(type),
                                          "GetStatusInfo", {}));
    };
    EXPECT_EQ(call("urn:x\r\nX-Injected: 1").error(), SoapFailure{0});
    EXPECT_EQ(call("urn:caf\xC3\xA9").error(), SoapFailure{0});
    EXPECT_EQ(gateway.igd().request_count(), 0u);
}

TEST_F(UpnpHttpTest, SoapCallReadsTheFaultCode)
{
    test::LoopbackIgd gateway(test::typical_gateway());
    const auto call = [&](std::string path, std::string action) {
        auto control = parse_url(gateway.description_url());
        control->target = std::move(path);
        return runtime.block_on(soap_call(*upnp_http_client(), scan_pacer(8, 100), *control,
                                          "urn:schemas-upnp-org:service:WANIPConnection:1", std::move(action), {}));
    };
    const auto answer = call("/ctl/IPConn", "GetStatusInfo");
    ASSERT_TRUE(answer);
    EXPECT_NE(answer->find("<NewConnectionStatus>Connected</NewConnectionStatus>"), std::string::npos);
    EXPECT_EQ(call("/ctl/IPConn", "NoSuchAction").error(), SoapFailure{401});
    EXPECT_EQ(call("/nowhere", "GetStatusInfo").error(), SoapFailure{0}); // 404 without a fault
}

} // namespace
} // namespace vessa::upnp
