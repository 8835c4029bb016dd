// Hold-test connections and exchanges against lab web servers over TLS: a healthy keep-alive site,
// scripted answers (challenges, redirects, pipelined bytes, pauses, silence) and a middlebox that
// resets connections.
#include "core/holdtest/hold_connection.hpp"
#include "core/holdtest/hold_exchange.hpp"
#include "core/runtime/run_all.hpp"
#include "core/runtime/runtime.hpp"

#include <boost/asio/ssl/error.hpp>
#include "tests/lab/lab_network.hpp"
#include "tests/lab/lab_test.hpp"
#include "tests/lab/servers/hold_middlebox.hpp"
#include "tests/lab/servers/hold_site_server.hpp"
#include "tests/lab/servers/scripted_http_server.hpp"

#include <gtest/gtest.h>

namespace vessa::holdtest {
namespace {

using namespace std::chrono_literals;
using lab::ScriptedReply;

constexpr const char* kSiteAddress = "203.0.113.20";
constexpr const char* kScriptedAddress = "203.0.113.21";
constexpr const char* kCuttingAddress = "203.0.113.22";
constexpr const char* kSiteAddressV6 = "2001:db8:d0c::1"; // on the docs host's loopback

HoldContext context_for(std::string host, const char* address)
{
    HoldContext context;
    context.host = std::move(host);
    context.started = MonotonicClock::now();
    context.user_agent = "HoldLabTest/1";
    context.address = *parse_ip(address);
    context.host_ip = parse_ip(context.host);
    return context;
}

std::map<std::string, ScriptedReply> scripted_site()
{
    const std::string ok_two = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
    std::map<std::string, ScriptedReply> replies;
    // Two whole responses in one piece: the second waits on the connection for the next exchange.
    replies["/pipelined"] = ScriptedReply{.pieces = {ok_two + ok_two}, .close_after = false};
    // A head with bare line feeds, then a whole response with CR LF line ends.
    replies["/bare-line-feeds"] = ScriptedReply{.pieces = {"HTTP/1.1 200 OK\nContent-Length: 2\n\nok" + ok_two},
        .close_after = false};
    replies["/limited"] = ScriptedReply{.pieces = {"HTTP/1.1 429 Too Many Requests\r\nContent-Length: 0\r\n\r\n"}, .close_after = false};
    replies["/mitigated"] = ScriptedReply{
        .pieces = {"HTTP/1.1 200 OK\r\ncf-mitigated: challenge\r\nContent-Length: 0\r\n\r\n"}, .close_after = false};
    replies["/moved"] = ScriptedReply{.pieces = {"HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n"},
        .close_after = false};
    replies["/located"] = ScriptedReply{.pieces = {"HTTP/1.1 200 OK\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n"},
        .close_after = false};
    replies["/closing"] = ScriptedReply{
        .pieces = {"HTTP/1.1 200 OK\r\nConnection: close\r\nKeep-Alive: timeout=7\r\nContent-Length: 2\r\n\r\nok"},
        .close_after = false};
    // The gaps lie seconds from the limits of the exchanges below (3 s of silence, 11 s in all),
    // on either side, so that a busy machine's late timers and late bytes never cross one.
    replies["/paused"] = ScriptedReply{.pieces = {"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nab", "cd"}, .gap = 7'000ms,
        .close_after = false};
    replies["/slow-body"] = ScriptedReply{.pieces = {"HTTP/1.1 203 Partial\r\nContent-Length: 9\r\n\r\nab", "cd"},
        .gap = 60'000ms, .close_after = false};
    replies["/half"] = ScriptedReply{.pieces = {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"}, .close_after = true};
    replies["/until-close"] = ScriptedReply{.pieces = {"HTTP/1.1 200 OK\r\n\r\nbody until the end"}, .close_after = true};
    replies["/garbage"] = ScriptedReply{.pieces = {"SSH-2.0-nope\r\n\r\n"}, .close_after = false};
    replies["/silent"] = ScriptedReply{.silent = true};
    return replies;
}

class HoldExchangeLabTest : public lab::LabTest {
protected:
    void SetUp() override
    {
        LabTest::SetUp();
        lab.emplace();
        const auto credentials = lab->trust().issue({"site.example", kSiteAddress, kSiteAddressV6});
        site = &lab->start_server<lab::HoldSiteServer>("docs", credentials, kSiteAddress);
        lab->start_server<lab::HoldSiteServer>("docs", credentials, kSiteAddressV6);
        scripted = &lab->start_server<lab::ScriptedHttpServer>("docs", kScriptedAddress, 443, scripted_site(),
            lab::TlsServerOptions{lab->trust().issue({"scripted.example"})});
        cutting = &lab->start_server<lab::HoldMiddlebox>("docs", kCuttingAddress, kSiteAddress,
            lab::MiddleboxRule{.cut_after_bytes = 100'000});
    }

    template <class F>
    auto in_client(F&& body)
    {
        return lab->run_in_with_mounts("client", [&] {
            Runtime runtime(RuntimeOptions{.io_threads = 2, .blocking_threads = 2});
            return runtime.block_on(body());
        });
    }

    std::optional<lab::LabNetwork> lab;
    lab::HoldSiteServer* site = nullptr;
    lab::ScriptedHttpServer* scripted = nullptr;
    lab::HoldMiddlebox* cutting = nullptr;
};

struct Opened {
    std::vector<Connection> rows;
    bool open = false;
};

boost::asio::awaitable<Opened> open_once(HoldContext context, std::uint8_t index)
{
    Opened opened;
    auto opening = open_hold_connection(context, opened.rows, index);
    auto stream = co_await std::move(opening);
    opened.open = stream.has_value();
    co_return opened;
}

TEST_F(HoldExchangeLabTest, EveryAttemptLeavesOneRow)
{
    struct Case {
        std::string name;
        HoldContext context;
        bool open;
        std::string error_start;
    };
    const std::vector<Case> cases = {
        {"a name", context_for("site.example", kSiteAddress), true, ""},
        {"an IPv4 address the certificate lists", context_for(kSiteAddress, kSiteAddress), true, ""},
        {"an IPv6 address", context_for(kSiteAddressV6, kSiteAddressV6), true, ""},
        {"an address the certificate does not list", context_for(kScriptedAddress, kScriptedAddress), false,
            "tls: certificate verify failed"},
        {"a name the certificate does not list", context_for("other.example", kSiteAddress), false,
            "tls: certificate verify failed"},
        {"no such server", context_for("site.example", "203.0.113.99"), false, "tcp: Connection refused"},
        {"not a DNS name", context_for("bad_name!.example", kSiteAddress), false, "tls: invalid dns name"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& test = cases[i];
        SCOPED_TRACE(test.name);
        const auto opened = in_client([&] { return open_once(test.context, static_cast<std::uint8_t>(i)); });
        ASSERT_EQ(opened.rows.size(), 1u);
        const auto& row = opened.rows.front();
        EXPECT_EQ(opened.open, test.open);
        EXPECT_EQ(row.ok, test.open);
        EXPECT_EQ(row.index, i);
        if (test.open) {
            EXPECT_EQ(row.error, std::nullopt);
            EXPECT_GE(row.opened_ms, row.tcp_ms);
        } else {
            ASSERT_TRUE(row.error);
            EXPECT_TRUE(row.error->starts_with(test.error_start)) << *row.error;
        }
        if (test.error_start.starts_with("tcp") || test.error_start == "tls: invalid dns name") {
            EXPECT_EQ(row.tls_ms, 0u);
        }
    }
}

// What a sequence of exchanges on one connection found.
struct ExchangeRun {
    std::vector<Connection> rows;
    std::vector<Exchange> exchanges;
    std::vector<ByteSample> samples;
    std::vector<std::size_t> pending_after; // the connection's read-ahead after each exchange
    std::vector<bool> closed_after;
    std::optional<std::uint32_t> keep_alive;
};

boost::asio::awaitable<ExchangeRun> exchanges_on_one_connection(HoldContext context, std::vector<std::string> paths,
    ExchangeSettings settings)
{
    ExchangeRun run;
    auto opening = open_hold_connection(context, run.rows, 0);
    auto stream = co_await std::move(opening);
    if (!stream) {
        co_return run;
    }
    for (const auto& path : paths) {
        auto exchange = run_hold_exchange(context, *stream, path, run.samples, settings);
        run.exchanges.push_back(co_await std::move(exchange));
        run.pending_after.push_back(stream->pending.size());
        run.closed_after.push_back(stream->closed);
    }
    run.keep_alive = stream->keep_alive_secs;
    co_return run;
}

TEST_F(HoldExchangeLabTest, ResponsesOnAKeptAliveConnection)
{
    const auto context = context_for("site.example", kSiteAddress);
    const auto run = in_client([&] {
        return exchanges_on_one_connection(context, {"/", "/__down?bytes=300000", "/"},
            exchange_settings_for(ExchangePhase::burst));
    });
    ASSERT_EQ(run.exchanges.size(), 3u);
    std::uint64_t sampled = 0;
    for (const auto& sample : run.samples) {
        EXPECT_EQ(sample.conn, 0);
        sampled += sample.bytes;
    }
    std::uint64_t counted = 0;
    for (const auto& exchange : run.exchanges) {
        EXPECT_EQ(exchange.end, ExchangeEnd::complete);
        EXPECT_EQ(exchange.status, 200);
        EXPECT_FALSE(exchange.challenged);
        EXPECT_TRUE(exchange.sent);
        ASSERT_TRUE(exchange.first_byte_ms && exchange.last_byte_ms);
        EXPECT_LE(exchange.sent_ms, *exchange.first_byte_ms);
        EXPECT_LE(*exchange.last_byte_ms, exchange.done_ms);
        counted += exchange.bytes;
    }
    EXPECT_GT(run.exchanges[1].bytes, 300'000u);
    EXPECT_EQ(sampled, counted);
    EXPECT_EQ(site->connections(), 1u);
    const auto requests = site->requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].path, "/__down?bytes=300000");
    EXPECT_EQ(requests[1].host, "site.example");
}

TEST_F(HoldExchangeLabTest, ReadAheadBytesServeTheNextExchange)
{
    const auto context = context_for("scripted.example", kScriptedAddress);
    const auto run = in_client([&] {
        return exchanges_on_one_connection(context, {"/pipelined", "/unanswered"}, exchange_settings_for(ExchangePhase::burst));
    });
    ASSERT_EQ(run.exchanges.size(), 2u);
    const auto& first = run.exchanges[0];
    EXPECT_EQ(first.end, ExchangeEnd::complete);
    EXPECT_EQ(first.first_byte_ms, first.last_byte_ms);
    EXPECT_EQ(run.pending_after[0], 40u); // the second response, counted in the first's bytes
    const auto& second = run.exchanges[1];
    EXPECT_EQ(second.end, ExchangeEnd::complete);
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(second.bytes, 0u);
    EXPECT_EQ(second.first_byte_ms, std::nullopt);
    EXPECT_EQ(second.last_byte_ms, std::nullopt);
    EXPECT_EQ(run.pending_after[1], 0u);
}

TEST_F(HoldExchangeLabTest, ABareLineFeedHeadEndsAtItsOwnBlankLine)
{
    const auto context = context_for("scripted.example", kScriptedAddress);
    const auto run = in_client([&] {
        return exchanges_on_one_connection(context, {"/bare-line-feeds", "/unanswered"},
            exchange_settings_for(ExchangePhase::burst));
    });
    ASSERT_EQ(run.exchanges.size(), 2u);
    EXPECT_EQ(run.exchanges[0].end, ExchangeEnd::complete);
    EXPECT_EQ(run.exchanges[0].status, 200);
    EXPECT_EQ(run.pending_after[0], 40u); // the CR LF response that followed, kept whole
    EXPECT_EQ(run.exchanges[1].end, ExchangeEnd::complete);
    EXPECT_EQ(run.exchanges[1].status, 200);
    EXPECT_EQ(run.pending_after[1], 0u);
}

TEST_F(HoldExchangeLabTest, HowEachAnswerEnds)
{
    struct Case {
        std::string path;
        ExchangeSettings settings;
        ExchangeEnd end;
        std::optional<std::string> error;
        std::optional<std::uint16_t> status;
        bool challenged = false;
        std::optional<std::string> location = std::nullopt;
        bool closed = false;
    };
    const ExchangeSettings tolerant{ExchangePhase::burst, 11'000ms, 3'000ms, false};
    const ExchangeSettings strict{ExchangePhase::control, 11'000ms, 3'000ms, true};
    const std::vector<Case> cases = {
        {"/limited", strict, ExchangeEnd::complete, std::nullopt, 429, true},
        {"/mitigated", strict, ExchangeEnd::complete, std::nullopt, 200, true},
        {"/moved", strict, ExchangeEnd::complete, std::nullopt, 302, false, "/elsewhere"},
        {"/located", strict, ExchangeEnd::complete, std::nullopt, 200},
        {"/closing", strict, ExchangeEnd::complete, std::nullopt, 200, false, std::nullopt, true},
        // A pause longer than the silence limit: only an exchange that tolerates stalls goes on.
        {"/paused", tolerant, ExchangeEnd::complete, std::nullopt, 200},
        {"/paused", strict, ExchangeEnd::timeout, "silence", 200},
        {"/silent", strict, ExchangeEnd::timeout, "silence", std::nullopt},
        {"/slow-body", tolerant, ExchangeEnd::timeout, std::nullopt, 203},
        {"/half", strict, ExchangeEnd::server_closed, std::nullopt, 200, false, std::nullopt, true},
        {"/until-close", strict, ExchangeEnd::complete, std::nullopt, 200, false, std::nullopt, true},
        {"/garbage", strict, ExchangeEnd::failed, "bad answer: invalid HTTP version", std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.path + (test.settings.stop_on_silence ? " strict" : " tolerant"));
        const auto context = context_for("scripted.example", kScriptedAddress);
        const Instant began = MonotonicClock::now();
        const auto run = in_client([&] { return exchanges_on_one_connection(context, {test.path}, test.settings); });
        ASSERT_EQ(run.exchanges.size(), 1u);
        const auto& exchange = run.exchanges.front();
        EXPECT_EQ(exchange.end, test.end);
        EXPECT_EQ(exchange.error, test.error);
        EXPECT_EQ(exchange.status, test.status);
        EXPECT_EQ(exchange.challenged, test.challenged);
        EXPECT_EQ(exchange.location, test.location);
        EXPECT_EQ(run.closed_after.front(), test.closed);
        if (test.error == "silence") {
            EXPECT_GE(MonotonicClock::now() - began, *test.settings.silence);
        }
        if (test.path == "/closing") {
            EXPECT_EQ(run.keep_alive, 7u);
        }
    }
}

TEST_F(HoldExchangeLabTest, AMiddleboxResetEndsTheExchangeWithWhatArrived)
{
    const auto context = context_for("site.example", kCuttingAddress);
    const auto run = in_client([&] {
        return exchanges_on_one_connection(context, {"/__down?bytes=1000000"}, exchange_settings_for(ExchangePhase::burst));
    });
    ASSERT_EQ(run.exchanges.size(), 1u);
    const auto& exchange = run.exchanges.front();
    EXPECT_EQ(exchange.end, ExchangeEnd::reset);
    ASSERT_TRUE(exchange.error);
    EXPECT_EQ(exchange.status, 200);
    EXPECT_GT(exchange.bytes, 0u);
    EXPECT_LT(exchange.bytes, 100'000u); // the middlebox counted TLS records, the exchange plain bytes
    EXPECT_TRUE(run.closed_after.front());
    EXPECT_EQ(cutting->resets(), 1u);
}

TEST(HoldExchangeTest, StreamErrorsMapToEnds)
{
    namespace error = boost::asio::error;
    namespace ssl_error = boost::asio::ssl::error;
    const std::pair<boost::system::error_code, ExchangeEnd> cases[] = {
        {error::connection_reset, ExchangeEnd::reset},
        {error::connection_aborted, ExchangeEnd::reset},
        {error::timed_out, ExchangeEnd::timeout},
        {error::broken_pipe, ExchangeEnd::closed},
        {ssl_error::stream_truncated, ExchangeEnd::closed},
        {error::network_unreachable, ExchangeEnd::failed},
    };
    for (const auto& [code, end] : cases) {
        EXPECT_EQ(exchange_end_from_io(code), end) << code.message();
    }
}

TEST(HoldExchangeTest, TheRequestAsWritten)
{
    HoldContext context;
    context.host = "2001:db8::1";
    context.host_ip = parse_ip("2001:0db8::0001");
    context.user_agent = "Agent/1";
    EXPECT_EQ(hold_request(context, "/a?b=1"),
        "GET /a?b=1 HTTP/1.1\r\nHost: [2001:db8::1]\r\nUser-Agent: Agent/1\r\nAccept: */*\r\n"
        "Accept-Encoding: identity\r\nConnection: keep-alive\r\n\r\n");
    context.host = "site.example";
    context.host_ip.reset();
    EXPECT_TRUE(hold_request(context, "/").starts_with("GET / HTTP/1.1\r\nHost: site.example\r\n"));
}

TEST(HoldExchangeTest, ReadAheadIsCapped)
{
    HoldStream stream;
    EXPECT_EQ(keep_pending(stream, std::string(kMostPendingBytes - 10, 'a')), kMostPendingBytes - 10);
    EXPECT_EQ(keep_pending(stream, std::string(100, 'b')), 10u);
    EXPECT_EQ(stream.pending.size(), kMostPendingBytes);
    EXPECT_EQ(keep_pending(stream, "c"), 0u);
}

} // namespace
} // namespace vessa::holdtest
