#include "core/pathreport/page_probe.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

namespace vessa::pathreport {
namespace {

TEST(SamePageTest, TitlesMustMatchAndSizesDifferByAtMost64Bytes)
{
    const PageInfo router{.title = "Home", .bytes = 1'000, .web = true};
    const struct {
        PageInfo hop;
        PageInfo router;
        bool expected;
    } cases[] = {
        {{"Home", 1'064, true}, router, true},
        {{"Home", 1'065, true}, router, false},
        {{"Home", 936, true}, router, true},
        {{"Home", 935, true}, router, false},
        {{"home", 1'000, true}, router, false},                    // titles compare exactly
        {{std::nullopt, 1'000, true}, {std::nullopt, 1'000, true}, false}, // no title: never the same
        {{"Home", 1'000, false}, router, false},                   // no web flag
        {{"Home", 1'000, true}, {"Home", 1'000, false}, false},
        {{"Home", 0, true}, {"Home", 0, true}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(same_page(c.hop, c.router), c.expected)
            << c.hop.title.value_or("-") << " " << c.hop.bytes << " vs " << c.router.bytes;
    }
}

TEST(RouterPageUrlTest, IsTheAddressPortAndRoot)
{
    const auto address = boost::asio::ip::make_address_v4("192.168.100.1");
    EXPECT_EQ(router_page_url(address, 80, false), "http://192.168.100.1:80/");
    EXPECT_EQ(router_page_url(address, 443, true), "https://192.168.100.1:443/");
}

TEST(RouterPageClientTest, HasTheSettingsOfTheTable)
{
    const auto client = router_page_client();
    ASSERT_TRUE(client);
    EXPECT_EQ(client->user_agent, "Vessa");
    EXPECT_EQ(client->connect_timeout, std::chrono::milliseconds(1'500));
    EXPECT_EQ(client->request_timeout, std::chrono::milliseconds(4'000));
    EXPECT_EQ(client->chunk_wait, std::chrono::milliseconds(2'000));
    EXPECT_EQ(client->body_limit, 65'535u);
}

TEST(RouterPageFetchTest, ANonPrivateAddressIsNeverContacted)
{
    // A listener on loopback that never accepts: the kernel would still complete a connection
    // into its backlog, which a non-blocking accept then finds.
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor listener(io, {boost::asio::ip::make_address_v4("127.0.0.1"), 0});
    listener.non_blocking(true);
    const auto client = *router_page_client();
    EXPECT_EQ(fetch_router_page_blocking(client, boost::asio::ip::make_address_v4("127.0.0.1"),
                                         listener.local_endpoint().port(), false),
              FetchedPage{});
    boost::system::error_code error;
    boost::asio::ip::tcp::socket accepted(io);
    listener.accept(accepted, error);
    EXPECT_EQ(error, boost::asio::error::would_block);
}

} // namespace
} // namespace vessa::pathreport
