#include "tests/lab/lab_error.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/lab_pinger.hpp"
#include "tests/lab/lab_test.hpp"
#include "tests/support/temp_dir.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <list>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vessa::lab {
namespace {

using namespace std::chrono_literals;

using LabNetworkTest = LabTest;

TEST_F(LabNetworkTest, EchoComesBackWithTheConfiguredDelay)
{
    auto topology = home_topology();
    topology.link("line").impairment = Impairment{.a_to_b = {.delay = 15ms}, .b_to_a = {.delay = 5ms}};
    LabNetwork lab(topology);

    auto round_trips = lab.run_in("client", [] {
        LabPinger pinger;
        pinger.echo("1.1.1.1"); // resolves the neighbours on the way
        std::vector<std::chrono::microseconds> times;
        for (int echo = 0; echo < 10; ++echo) {
            auto answer = pinger.echo("1.1.1.1");
            EXPECT_EQ(answer.kind, EchoAnswer::Kind::reply);
            EXPECT_EQ(answer.from, "1.1.1.1");
            times.push_back(answer.round_trip);
        }
        return times;
    });
    ASSERT_EQ(round_trips.size(), 10U);
    std::string seen;
    for (auto round_trip : round_trips) {
        seen += std::to_string(round_trip.count()) + " µs ";
    }
    // Each answer came within its echo's wait; how little the link adds to the 20 ms is the echo
    // benchmark's figure.
    EXPECT_GE(std::ranges::min(round_trips), 20ms) << seen;
}

TEST_F(LabNetworkTest, TtlLimitedEchoesExpireAtEachHopOfTheChain)
{
    LabNetwork lab;
    struct Case {
        int ttl;
        EchoAnswer::Kind kind;
        const char* from;
    };
    const Case cases[] = {
        {1, EchoAnswer::Kind::time_exceeded, "192.168.1.1"},   // home router
        {2, EchoAnswer::Kind::time_exceeded, "192.168.100.1"}, // modem
        {3, EchoAnswer::Kind::time_exceeded, "100.64.0.1"},    // CGNAT hop
        {4, EchoAnswer::Kind::time_exceeded, "10.255.0.1"},    // provider core
        {5, EchoAnswer::Kind::time_exceeded, "198.18.0.1"},    // internet core
        {6, EchoAnswer::Kind::reply, "1.1.1.1"},
    };
    lab.run_in("client", [&] {
        LabPinger pinger;
        for (const auto& expected : cases) {
            auto answer = pinger.echo("1.1.1.1", expected.ttl);
            EXPECT_EQ(answer.kind, expected.kind) << "ttl " << expected.ttl;
            EXPECT_EQ(answer.from, expected.from) << "ttl " << expected.ttl;
        }
    });
}

TEST_F(LabNetworkTest, ExtraProviderHopsLengthenThePath)
{
    LabNetwork lab(home_topology({.extra_provider_hops = 2}));
    const std::pair<int, const char*> hops[] = {{4, "10.255.0.1"}, {5, "10.255.1.1"}, {6, "10.255.2.1"}, {7, "198.18.0.1"}};
    lab.run_in("client", [&] {
        LabPinger pinger;
        for (const auto& [ttl, from] : hops) {
            auto answer = pinger.echo("8.8.4.4", ttl);
            EXPECT_EQ(answer.kind, EchoAnswer::Kind::time_exceeded) << "ttl " << ttl;
            EXPECT_EQ(answer.from, from) << "ttl " << ttl;
        }
        EXPECT_EQ(pinger.echo("8.8.4.4", 8).kind, EchoAnswer::Kind::reply);
    });
    auto ipv6 = lab.run_program("client", {"ping", "-n", "-c", "1", "-W", "10", "2620:fe::fe"});
    EXPECT_EQ(ipv6.exit_code, 0) << ipv6.output;
}

TEST_F(LabNetworkTest, ConfiguredLossIsObservedOverFiveHundredEchoes)
{
    auto topology = home_topology();
    topology.link("line").impairment = Impairment{};
    LabNetwork lab(topology);
    lab.run_in("client", [] { LabPinger().echo("8.8.8.8"); });
    lab.impairment("line").set(Impairment{.a_to_b = {.loss = 0.20}, .seed = 20});

    // The answers still missing are lost once the line has dropped as many: a busy machine may
    // forward the others late, but forwards them all.
    const LinkImpairer& line = lab.impairment("line");
    auto answers = lab.run_in("client", [&line] {
        return LabPinger().echo_burst("8.8.8.8", 500, 1ms, 30s, 64,
            [&line](std::size_t missing) { return missing <= line.a_to_b().dropped; });
    });
    auto lost = std::ranges::count_if(answers, [](const EchoAnswer& answer) { return answer.kind != EchoAnswer::Kind::reply; });
    EXPECT_GE(lost, 75) << lost << " of 500 lost";
    EXPECT_LE(lost, 125) << lost << " of 500 lost";
    EXPECT_GE(lab.impairment("line").a_to_b().dropped, static_cast<std::uint64_t>(lost));
    EXPECT_EQ(lab.impairment("line").b_to_a().dropped, 0U);
}

TEST_F(LabNetworkTest, ALossyLinkLosesPacketsButNeverAddressResolution)
{
    // Nearly everything is lost from the start, before either end knows the other's address: had
    // ARP or neighbour discovery been lost too, the modem would give up resolving the provider.
    auto topology = home_topology();
    topology.link("line").impairment = Impairment{.a_to_b = {.loss = 0.95}, .b_to_a = {.loss = 0.95}, .seed = 5};
    LabNetwork lab(topology);
    for (const std::string address : {"100.64.0.1", "2001:db8:64::1"}) {
        lab.run_program("modem", {"ping", "-n", "-c", "3", "-i", "0.2", "-W", "1", address});
        const auto neighbour = lab.run_program("modem", {"ip", "neigh", "show", address});
        EXPECT_NE(neighbour.output.find("lladdr"), std::string::npos) << address << ": " << neighbour.output;
    }
    EXPECT_GT(lab.impairment("line").a_to_b().dropped, 0U);
}

TEST_F(LabNetworkTest, ClientReachesEveryInternetAddressOverIpv4AndIpv6)
{
    LabNetwork lab;
    const char* addresses[] = {"1.1.1.1", "1.0.0.1", "8.8.8.8", "8.8.4.4", "9.9.9.9", "149.112.112.112",
        "208.67.222.222", "208.67.220.220", "192.0.2.1", "192.0.2.77", "198.51.100.7", "203.0.113.200",
        "2606:4700:4700::1111", "2606:4700:4700::1001", "2001:4860:4860::8888", "2001:4860:4860::8844",
        "2620:fe::fe", "2620:fe::9", "2620:119:35::35", "2001:db8:d0c::99"};
    for (const char* address : addresses) {
        auto result = lab.run_program("client", {"ping", "-n", "-c", "1", "-W", "10", address});
        EXPECT_EQ(result.exit_code, 0) << address << ":\n" << result.output;
    }
}

TEST_F(LabNetworkTest, HostThatDropsEchoRequestsStaysSilent)
{
    auto topology = home_topology();
    topology.node("google").nftables = drop_echo_requests;
    LabNetwork lab(topology);
    lab.run_in("client", [] {
        LabPinger pinger;
        EXPECT_EQ(pinger.echo("8.8.8.8", 64, 300ms).kind, EchoAnswer::Kind::none);
        EXPECT_EQ(pinger.echo("1.1.1.1").kind, EchoAnswer::Kind::reply);
    });
}

TEST_F(LabNetworkTest, LinkMtuLimitsWhatPassesWithDontFragment)
{
    auto topology = home_topology();
    topology.link("uplink").mtu = 1400;
    LabNetwork lab(topology);
    // 1372 bytes of payload + 8 ICMP + 20 IP = 1400.
    auto fits = lab.run_program("client", {"ping", "-n", "-c", "1", "-W", "10", "-M", "do", "-s", "1372", "1.1.1.1"});
    EXPECT_EQ(fits.exit_code, 0) << fits.output;
    auto too_big = lab.run_program("client", {"ping", "-n", "-c", "1", "-W", "10", "-M", "do", "-s", "1373", "1.1.1.1"});
    EXPECT_NE(too_big.exit_code, 0) << too_big.output;
    EXPECT_NE(too_big.output.find("From 192.168.1.1"), std::string::npos) << too_big.output;
    EXPECT_NE(too_big.output.find("mtu = 1400"), std::string::npos) << too_big.output;
}

TEST_F(LabNetworkTest, ResolverFilesAndDefaultRouteArePerNamespace)
{
    LabNetwork lab;
    auto resolv = lab.run_program("client", {"cat", "/etc/resolv.conf"});
    EXPECT_EQ(resolv.output, "nameserver 192.168.1.1\n");
    auto hosts = lab.run_program("google", {"cat", "/etc/hosts"});
    EXPECT_NE(hosts.output.find("google"), std::string::npos) << hosts.output;
    // Inside the lab the client has a default route, which the guard would refuse.
    EXPECT_EQ(lab.run_in("client", [] { return find_outside_default_route(); }), "IPv4 default route via eth0");
    EXPECT_EQ(find_outside_default_route(), std::nullopt);
}

TEST_F(LabNetworkTest, ProgramsGetExtraMountsOfTheirOwn)
{
    LabNetwork lab;
    vessa::test::TempDir folder;
    std::ofstream(folder.path() / "original") << "original\n";
    std::ofstream(folder.path() / "replacement") << "replacement\n";
    auto target = (folder.path() / "original").string();
    auto seen = lab.run_program("client", {"cat", target}, {.extra_mounts = {{folder.path() / "replacement", target}}});
    EXPECT_EQ(seen.output, "replacement\n");
    EXPECT_EQ(lab.run_program("client", {"cat", target}).output, "original\n");
}

TEST_F(LabNetworkTest, GuardSeesAnIpv6OnlyDefaultRoute)
{
    Topology pair;
    pair.nodes = {{.name = "inside", .routes = {"default via 2001:db8:5::2"}}, {.name = "outside"}};
    pair.links = {{.name = "cable", .a = {"inside", "eth0", {"2001:db8:5::1/64"}}, .b = {"outside", "eth0", {"2001:db8:5::2/64"}}}};
    LabNetwork lab(pair);
    EXPECT_EQ(lab.run_in("inside", [] { return find_outside_default_route(); }), "IPv6 default route via eth0");
    EXPECT_EQ(lab.run_in("outside", [] { return find_outside_default_route(); }), std::nullopt);
}

// A TLS server of the lab's CA: answers every connection with one line, then closes.
class TlsHelloServer : public LabServer {
public:
    TlsHelloServer(ServerCredentials credentials, std::string address)
        : credentials_(std::move(credentials)), address_(std::move(address))
    {
    }

    void start(boost::asio::io_context& io) override
    {
        context_.use_certificate_chain_file(credentials_.certificate.string());
        context_.use_private_key_file(credentials_.private_key.string(), boost::asio::ssl::context::pem);
        acceptor_.emplace(io, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address(address_), 443));
        accept();
    }

private:
    using Stream = boost::asio::ssl::stream<boost::asio::ip::tcp::socket>;

    void accept()
    {
        acceptor_->async_accept([this](boost::system::error_code error, boost::asio::ip::tcp::socket socket) {
            if (error) {
                return;
            }
            auto stream = std::make_shared<Stream>(std::move(socket), context_);
            stream->async_handshake(Stream::server, [stream](boost::system::error_code handshake_error) {
                if (!handshake_error) {
                    boost::asio::async_write(*stream, boost::asio::buffer(std::string_view("hello from the lab\n")),
                        [stream](boost::system::error_code, std::size_t) {
                            stream->async_shutdown([stream](boost::system::error_code) { stream->lowest_layer().close(); });
                        });
                }
            });
            accept();
        });
    }

    ServerCredentials credentials_;
    std::string address_;
    boost::asio::ssl::context context_{boost::asio::ssl::context::tls_server};
    std::optional<boost::asio::ip::tcp::acceptor> acceptor_;
};

TEST_F(LabNetworkTest, ClientTrustsTheLabCertificateAuthorityThroughTheSystemStore)
{
    LabNetwork lab;
    lab.start_server<TlsHelloServer>("cloudflare", lab.trust().issue({"one.one.one.one", "1.1.1.1"}), "1.1.1.1");
    std::vector<std::string> connect = {"openssl", "s_client", "-connect", "1.1.1.1:443", "-servername",
        "one.one.one.one", "-verify_hostname", "one.one.one.one", "-verify_return_error", "-ign_eof"};

    auto trusted = lab.run_program("client", connect, {.timeout = 10s});
    EXPECT_EQ(trusted.exit_code, 0) << trusted.output;
    EXPECT_NE(trusted.output.find("Verify return code: 0 (ok)"), std::string::npos) << trusted.output;
    EXPECT_NE(trusted.output.find("hello from the lab"), std::string::npos) << trusted.output;

    // The router keeps the system trust store, which has never heard of the lab's CA.
    auto untrusted = lab.run_program("router", connect, {.timeout = 10s});
    EXPECT_NE(untrusted.exit_code, 0) << untrusted.output;
}

// Sends the same megabyte to every connection, then closes it.
class BulkSender : public LabServer {
public:
    static constexpr std::size_t size = 1 << 20;

    explicit BulkSender(std::vector<std::string> addresses) : addresses_(std::move(addresses))
    {
        for (std::size_t index = 0; index < size; ++index) {
            data_.push_back(static_cast<char>(index * 7 % 251));
        }
    }
    static const std::string& expected()
    {
        static const std::string data = BulkSender({}).data_;
        return data;
    }

    void start(boost::asio::io_context& io) override
    {
        for (const auto& address : addresses_) {
            auto& acceptor = acceptors_.emplace_back(io, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address(address), 9000));
            accept(acceptor);
        }
    }

private:
    void accept(boost::asio::ip::tcp::acceptor& acceptor)
    {
        acceptor.async_accept([this, &acceptor](boost::system::error_code error, boost::asio::ip::tcp::socket socket) {
            if (error) {
                return;
            }
            auto connection = std::make_shared<boost::asio::ip::tcp::socket>(std::move(socket));
            boost::asio::async_write(*connection, boost::asio::buffer(data_),
                [connection](boost::system::error_code, std::size_t) { connection->shutdown(boost::asio::ip::tcp::socket::shutdown_send); });
            accept(acceptor);
        });
    }

    std::vector<std::string> addresses_;
    std::string data_;
    std::list<boost::asio::ip::tcp::acceptor> acceptors_;
};

TEST_F(LabNetworkTest, TcpStreamsCrossAnImpairedLinkIntactOverIpv4AndIpv6)
{
    auto topology = home_topology();
    topology.link("line").impairment = Impairment{.a_to_b = {.delay = 2ms, .jitter = 1ms}, .b_to_a = {.delay = 2ms}};
    LabNetwork lab(topology);
    lab.start_server<BulkSender>("google", std::vector<std::string>{"8.8.8.8", "2001:4860:4860::8888"});
    for (const char* address : {"8.8.8.8", "2001:4860:4860::8888"}) {
        auto received = lab.run_in("client", [&] {
            boost::asio::io_context io;
            boost::asio::ip::tcp::socket socket(io);
            socket.connect({boost::asio::ip::make_address(address), 9000});
            std::string data;
            boost::system::error_code error;
            boost::asio::read(socket, boost::asio::dynamic_buffer(data), error);
            return data;
        });
        EXPECT_EQ(received.size(), BulkSender::size) << address;
        EXPECT_TRUE(received == BulkSender::expected()) << address;
    }
    EXPECT_GT(lab.impairment("line").b_to_a().forwarded, 0U);
}

TEST_F(LabNetworkTest, JitterSpreadsRoundTripsAroundTheDelay)
{
    auto topology = home_topology();
    topology.link("line").impairment = Impairment{.a_to_b = {.delay = 10ms, .jitter = 4ms}};
    LabNetwork lab(topology);
    auto answers = lab.run_in("client", [] {
        LabPinger pinger;
        pinger.echo("9.9.9.9");
        return pinger.echo_burst("9.9.9.9", 40, 20ms, 30s);
    });
    std::vector<std::chrono::microseconds> answered;
    for (const auto& answer : answers) {
        ASSERT_EQ(answer.kind, EchoAnswer::Kind::reply);
        answered.push_back(answer.round_trip);
    }
    EXPECT_GE(std::ranges::min(answered), 6ms);
    // Uniform over ±4 ms: the spread shows; a fixed delay would keep them within a fraction of a ms.
    EXPECT_GE(std::ranges::max(answered) - std::ranges::min(answered), 3ms);
}

TEST_F(LabNetworkTest, SysctlsFollowEachNodesSettings)
{
    auto topology = home_topology();
    topology.node("router").icmp_ratelimit_off = false;
    topology.node("modem").ping_group_range.reset();
    LabNetwork lab(topology);

    // The kernel's default limit lets a short burst of time-exceeded answers out, then about one a
    // second; without it every expired probe is answered. The probes go out back to back, so the
    // limit bites however slowly a busy machine runs the test; the answers that come, come at once,
    // and a router that keeps the limit never sends the rest, so their wait can be short.
    auto answers_at_ttl = [&](int ttl, std::chrono::milliseconds wait) {
        return lab.run_in("client", [ttl, wait] {
            LabPinger pinger;
            const auto answers = pinger.echo_burst("1.1.1.1", 20, 0us, wait, ttl);
            return std::ranges::count_if(answers, [](const EchoAnswer& answer) {
                return answer.kind == EchoAnswer::Kind::time_exceeded;
            });
        });
    };
    EXPECT_LT(answers_at_ttl(1, 1s), 20);
    EXPECT_EQ(answers_at_ttl(2, 30s), 20);

    auto datagram_icmp_allowed = [&](std::string_view node) {
        return lab.run_in(node, [] {
            int fd = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
            if (fd >= 0) {
                ::close(fd);
            }
            return fd >= 0;
        });
    };
    EXPECT_TRUE(datagram_icmp_allowed("client"));
    EXPECT_FALSE(datagram_icmp_allowed("modem"));
}

TEST_F(LabNetworkTest, ThreadWithMountsSeesTheNodesFilesAndTrustStore)
{
    LabNetwork lab;
    auto read = [](const std::filesystem::path& path) {
        std::ifstream file(path);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    auto system_bundle = read("/etc/ssl/certs/ca-certificates.crt");
    auto [resolv, bundle] = lab.run_in_with_mounts("client", [&] {
        return std::pair(read("/etc/resolv.conf"), read("/etc/ssl/certs/ca-certificates.crt"));
    });
    EXPECT_EQ(resolv, "nameserver 192.168.1.1\n");
    EXPECT_EQ(bundle, read(lab.trust().ca_certificate()));
    // The rest of the process keeps its own view.
    EXPECT_EQ(read("/etc/ssl/certs/ca-certificates.crt"), system_bundle);
}

TEST_F(LabNetworkTest, TeardownRemovesEveryNamespaceAndStopsPrograms)
{
    auto started = std::chrono::steady_clock::now();
    std::string client_name;
    pid_t sleeper = 0;
    {
        auto topology = home_topology();
        topology.link("line").impairment = Impairment{};
        LabNetwork lab(topology);
        auto built = std::chrono::steady_clock::now();
        client_name = lab.namespace_name("client");
        sleeper = lab.start_process("client", {"sleep", "600"}).pid();
        EXPECT_TRUE(std::filesystem::exists("/run/netns/" + client_name));
        EXPECT_TRUE(std::filesystem::exists("/etc/netns/" + client_name + "/resolv.conf"));
        std::printf("lab setup took %lld ms\n",
            static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(built - started).count()));
        started = std::chrono::steady_clock::now();
    }
    std::printf("lab teardown took %lld ms\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started).count()));
    EXPECT_FALSE(std::filesystem::exists("/run/netns/" + client_name));
    EXPECT_FALSE(std::filesystem::exists("/etc/netns/" + client_name));
    EXPECT_NE(::kill(sleeper, 0), 0);
}

TEST_F(LabNetworkTest, FailureWhileBuildingLeavesNothingBehind)
{
    auto topology = home_topology();
    topology.node("google").nftables = "this is not an nftables ruleset\n";
    EXPECT_THROW(LabNetwork{topology}, LabError);
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/run/netns", ignored)) {
        EXPECT_EQ(entry.path().filename().string().find("vl" + std::to_string(::getpid()) + "-"), std::string::npos)
            << entry.path();
    }
}

} // namespace
} // namespace vessa::lab
