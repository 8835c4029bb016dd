// Raw ICMP sockets the process did not open itself: handed over a Unix socket, by the helper
// program or from the stock, they serve the echo client and the system echo exactly like the
// process's own, and come back to the stock reset when their user is done.
#include "platform/icmp/raw_icmp_supply.hpp"

#include <array>
#include <fstream>
#include <string>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/ping/probes.hpp"
#include "core/runtime/runtime.hpp"
#include "platform/icmp/icmp_socket.hpp"
#include "platform/icmp/system_echo.hpp"
#include "platform/process/child_process.hpp"
#include "platform/process/descriptor_passing.hpp"
#include "tests/support/child_network.hpp"
#include "tests/support/running_vessa.hpp"
#include "tests/support/temp_dir.hpp"

namespace vessa::platform {
namespace {

using namespace std::chrono_literals;

const IpAddress supply_loopback_v4 = *parse_ip("127.0.0.1");
const IpAddress supply_loopback_v6 = *parse_ip("::1");

bool close_ping_group_range()
{
    std::ofstream file("/proc/sys/net/ipv4/ping_group_range");
    file << "1 0";
    return static_cast<bool>(file.flush());
}

int ttl_of(int fd)
{
    int ttl = 0;
    socklen_t length = sizeof ttl;
    return ::getsockopt(fd, SOL_IP, IP_TTL, &ttl, &length) == 0 ? ttl : -1;
}

// Leaves the process without any supply whatever the test body did.
struct SupplyInstalled {
    explicit SupplyInstalled(std::shared_ptr<RawIcmpSupply> supply) { install_raw_icmp_supply(std::move(supply)); }
    ~SupplyInstalled() { install_raw_icmp_supply(nullptr); }
    SupplyInstalled(const SupplyInstalled&) = delete;
    SupplyInstalled& operator=(const SupplyInstalled&) = delete;
};

TEST(RawIcmpSupplyTest, HandedOverSocketsServeTheClientsAndTheSystemEchoAndComeBackReset)
{
    const std::string report = testing::run_in_child_network([]() -> std::string {
        // Opened while the process may, then handed over a Unix socket as the helper does.
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
            return "no socket pair";
        }
        FileDescriptor sender(pair[0]);
        FileDescriptor receiver(pair[1]);
        {
            FileDescriptor v4(::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP));
            FileDescriptor v6(::socket(AF_INET6, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMPV6));
            const std::array<int, 2> sent{v4.get(), v6.get()};
            if (!send_descriptors(sender.get(), sent)) {
                return "send failed";
            }
        }
        auto received = receive_descriptors(receiver.get(), 5s);
        if (!received || received->size() != 2) {
            return "nothing received";
        }
        if (!close_ping_group_range() || !testing::drop_net_raw()) {
            return "cannot take the rights away";
        }
        if (IcmpSocket::open(IcmpFamily::v4)) {
            return "the process may still open an ICMP socket itself";
        }

        auto supply = std::make_shared<RawIcmpSupply>();
        for (auto& fd : *received) {
            supply->add(std::move(fd));
        }
        SupplyInstalled installed(supply);
        {
            Runtime runtime(RuntimeOptions{.io_threads = 2, .blocking_threads = 2});
            const IcmpClients clients = create_icmp_clients(runtime.executor());
            if (!clients.v4 || clients.v4->kind() != IcmpSocketKind::raw || !clients.v6
                || clients.v6->kind() != IcmpSocketKind::raw) {
                return "the clients did not get the handed-over sockets";
            }
            for (const auto& address : {supply_loopback_v4, supply_loopback_v6}) {
                if (!runtime.block_on(icmp_ping(clients, address, 7, 1, 2s))) {
                    return "no echo reply from " + address.to_string();
                }
            }
            if (supply->stocked(IcmpFamily::v4) != 0 || open_icmp_handle()) {
                return "a socket in use was handed out twice";
            }
        }
        if (supply->stocked(IcmpFamily::v4) != 1 || supply->stocked(IcmpFamily::v6) != 1) {
            return "the clients' sockets did not come back";
        }
        {
            auto handle = open_icmp_handle();
            if (!handle || handle->kind() != IcmpSocketKind::raw) {
                return "the system echo did not get the stocked socket";
            }
            const auto outcome = icmp_send_echo(*handle, supply_loopback_v4, PingOptions{.ttl = 7});
            if (!outcome || !outcome->rtt_ms || outcome->error) {
                return "no system echo reply";
            }
        }
        auto returned = supply->take(IcmpFamily::v4);
        if (!returned) {
            return "the handle's socket did not come back";
        }
        // The next user must not inherit the last one's TTL.
        std::ifstream default_ttl("/proc/sys/net/ipv4/ip_default_ttl");
        int expected = 0;
        default_ttl >> expected;
        if (ttl_of(returned->get()) != expected) {
            return "the TTL came back as " + std::to_string(ttl_of(returned->get()));
        }
        return "";
    });
    EXPECT_EQ(report, "");
}

TEST(RawIcmpSupplyTest, TheHelperHandsOverOneRawSocketPerFamilyOnDemand)
{
    const auto helper = test::vessa_program_path().parent_path() / icmp_helper_name;
    ASSERT_TRUE(std::filesystem::exists(helper)) << helper;
    const auto handed = run_icmp_helper(helper);
    ASSERT_TRUE(handed) << handed.error();
    ASSERT_EQ(handed->size(), 2U);

    const std::string report = testing::run_in_child_network([&helper]() -> std::string {
        if (!close_ping_group_range() || !testing::drop_net_raw()) {
            return "cannot take the rights away";
        }
        auto supply = std::make_shared<RawIcmpSupply>(helper);
        SupplyInstalled installed(supply);
        auto v4 = IcmpSocket::open(IcmpFamily::v4);
        if (!v4 || v4->kind() != IcmpSocketKind::raw || supply->helper_runs() != 1) {
            return "no raw IPv4 socket from the helper";
        }
        // The IPv6 socket of the same run waits in the stock.
        auto v6 = IcmpSocket::open(IcmpFamily::v6);
        if (!v6 || v6->kind() != IcmpSocketKind::raw || supply->helper_runs() != 1) {
            return "the IPv6 socket did not come from the same run";
        }
        auto another = IcmpSocket::open(IcmpFamily::v4);
        if (!another || supply->helper_runs() != 2) {
            return "an empty stock did not start the helper again";
        }
        // Many IPv4 sockets in use at once: each run also brings an IPv6 one nobody asks for, and
        // the stock keeps no more of them than its bound.
        std::vector<IcmpSocket> held;
        for (std::size_t run = 0; run < RawIcmpSupply::kept_per_family + 2; ++run) {
            auto socket = IcmpSocket::open(IcmpFamily::v4);
            if (!socket) {
                return "no IPv4 socket in run " + std::to_string(run);
            }
            held.push_back(std::move(*socket));
        }
        if (supply->stocked(IcmpFamily::v6) != RawIcmpSupply::kept_per_family) {
            return "the IPv6 stock holds " + std::to_string(supply->stocked(IcmpFamily::v6));
        }
        return "";
    });
    EXPECT_EQ(report, "");
}

TEST(RawIcmpSupplyTest, AHelperThatFailsIsStartedOnlyOnce)
{
    for (const char* helper : {"/bin/false", "/nonexistent/vessa-icmp-helper"}) {
        SCOPED_TRACE(helper);
        RawIcmpSupply supply(helper);
        EXPECT_FALSE(supply.take(IcmpFamily::v4));
        EXPECT_FALSE(supply.take(IcmpFamily::v6));
        EXPECT_EQ(supply.helper_runs(), 1U);
    }
    const auto failed = run_icmp_helper("/bin/false");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "/bin/false ended with status 1");
}

// The helper opens what it opens: an argument or a starter without the socket gets nothing.
TEST(RawIcmpSupplyTest, TheHelperRefusesArgumentsAndStrangers)
{
    const std::string helper = (test::vessa_program_path().parent_path() / icmp_helper_name).string();
    const auto with_argument = run_to_end({helper, "--open=packet"});
    ASSERT_TRUE(with_argument) << with_argument.error();
    EXPECT_EQ(with_argument->exit_code, 2);
    EXPECT_NE(with_argument->output.find("takes no arguments"), std::string::npos) << with_argument->output;
    const auto without_socket = run_to_end({helper});
    ASSERT_TRUE(without_socket) << without_socket.error();
    EXPECT_EQ(without_socket->exit_code, 2);
    EXPECT_NE(without_socket->output.find("only to Vessa"), std::string::npos) << without_socket->output;
}

// Installed, the helper lives out of the users' PATH in libexec/vessa next to the program's bin
// folder; a program anywhere else (a build tree, a bin folder without that helper) keeps it beside.
TEST(RawIcmpSupplyTest, TheProgramFindsItsHelperWhereItWasInstalled)
{
    test::TempDir root;
    std::filesystem::create_directories(root.path() / "usr/bin");
    std::filesystem::create_directories(root.path() / "usr/libexec/vessa");
    std::ofstream(root.path() / "usr/libexec/vessa" / icmp_helper_name) << "";
    std::filesystem::create_directories(root.path() / "opt/bin");
    std::filesystem::create_directories(root.path() / "build/desktop/libexec/vessa");
    std::ofstream(root.path() / "build/desktop/libexec/vessa" / icmp_helper_name) << "";
    const struct {
        const char* program;
        const char* helper;
    } layouts[] = {
        {"usr/bin/vessa", "usr/libexec/vessa/vessa-icmp-helper"},
        {"opt/bin/vessa", "opt/bin/vessa-icmp-helper"},
        {"build/desktop/vessa", "build/desktop/vessa-icmp-helper"},
    };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.program);
        EXPECT_EQ(icmp_helper_for(root.path() / layout.program), root.path() / layout.helper);
    }
}

} // namespace
} // namespace vessa::platform
