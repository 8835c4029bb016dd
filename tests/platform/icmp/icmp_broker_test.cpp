// The program's side of the ICMP helper: where the process may open no ICMP socket, its echo
// clients and system echoes go through one helper, which keeps the raw sockets and gives the
// process none, and ends when the process lets go of it.
#include "platform/icmp/icmp_broker.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/ping/probes.hpp"
#include "core/runtime/runtime.hpp"
#include "platform/icmp/icmp_socket.hpp"
#include "core/ping/system_echo.hpp"
#include "platform/process/child_process.hpp"
#include "tests/support/child_network.hpp"
#include "tests/support/installed_broker.hpp"
#include "tests/support/running_vessa.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/timed_call.hpp"

namespace vessa::platform {
namespace {

using namespace std::chrono_literals;

const IpAddress broker_loopback_v4 = *parse_ip("127.0.0.1");
const IpAddress broker_loopback_v6 = *parse_ip("::1");

// The time-out of an echo through the helper that must be answered, or must be refused without
// waiting: far past any loopback answer, and far past any wait a busy machine adds to a refusal.
constexpr std::uint32_t broker_long_timeout_ms = 30'000;
constexpr std::chrono::milliseconds broker_long_timeout(broker_long_timeout_ms);

bool close_ping_group_range()
{
    std::ofstream file("/proc/sys/net/ipv4/ping_group_range");
    file << "1 0";
    return static_cast<bool>(file.flush());
}

// How many of the descriptors of process `pid` ("self" for this one) are raw sockets.
std::size_t raw_sockets_of(const std::string& pid)
{
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + pid + "/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (!target.starts_with("socket:[")) {
            continue;
        }
        const std::string inode = target.substr(8, target.size() - 9);
        for (const char* table : {"/net/raw", "/net/raw6"}) {
            std::ifstream file("/proc/" + pid + table);
            for (std::string line; std::getline(file, line);) {
                if (line.find(" " + inode + " ") != std::string::npos) {
                    ++count;
                }
            }
        }
    }
    return count;
}

std::string capability_line(pid_t pid, const std::string& set)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(set + ":")) {
            return line.substr(line.find_first_not_of(" \t", set.size() + 1));
        }
    }
    return "absent";
}

TEST(IcmpBrokerTest, OneHelperServesTheClientsAndTheSystemEchoAndHandsOutNoSocket)
{
    const std::string report = testing::run_in_child_network([]() -> std::string {
        if (!close_ping_group_range() || !testing::drop_net_raw()) {
            return "cannot take the rights away";
        }
        if (IcmpSocket::open(IcmpFamily::v4)) {
            return "the process may still open an ICMP socket itself";
        }
        pid_t helper = 0;
        {
            test::InstalledBroker installed;
            Runtime runtime(RuntimeOptions{.io_threads = 2, .blocking_threads = 2});
            const IcmpClients clients = create_icmp_clients(runtime.executor());
            if (!clients.v4 || clients.v4->kind() != IcmpSocketKind::brokered || !clients.v6
                || clients.v6->kind() != IcmpSocketKind::brokered) {
                return "the clients are not the helper's";
            }
            for (const auto& address : {broker_loopback_v4, broker_loopback_v6}) {
                const auto round_trip = test::timed(
                    [&] { return runtime.block_on(icmp_ping(clients, address, 7, 1, broker_long_timeout)); });
                if (!round_trip.result || *round_trip.result < 0
                    || *round_trip.result > round_trip.took_ms + test::kStampSlackMs) {
                    return "no echo reply from " + address.to_string();
                }
            }
            auto handle = open_icmp_handle();
            if (!handle || handle->kind() != IcmpSocketKind::brokered) {
                return "the system echo is not the helper's";
            }
            const auto outcome = icmp_send_echo(*handle, broker_loopback_v4,
                PingOptions{.size = 100, .ttl = 7, .timeout_ms = broker_long_timeout_ms});
            if (!outcome || !outcome->rtt_ms || outcome->error || outcome->bytes != 108U || outcome->from != "127.0.0.1"
                || outcome->ttl != 64) {
                return "no system echo reply";
            }
            // A TTL of 1 still reaches loopback; the trace ends at once.
            if (const auto hop = hop_echo(*handle, broker_loopback_v4.to_v4(), 1, broker_long_timeout);
                !hop.reached || hop.ip != "127.0.0.1") {
                return "the hop echo did not reach loopback";
            }
            if (installed.broker().helper_runs() != 1) {
                return "the helper started " + std::to_string(installed.broker().helper_runs()) + " times";
            }
            if (raw_sockets_of("self") != 0) {
                return "the process holds a raw socket";
            }
            helper = installed.broker().helper_process().value_or(0);
            if (helper == 0 || raw_sockets_of(std::to_string(helper)) != 2) {
                return "the helper does not keep its two raw sockets";
            }
            for (const char* set : {"CapEff", "CapPrm", "CapInh", "CapAmb"}) {
                if (capability_line(helper, set) != "0000000000000000") {
                    return std::string("the helper still holds ") + set + " " + capability_line(helper, set);
                }
            }
        }
        // Nothing holds the broker any more: the helper has ended and been waited for.
        if (::kill(helper, 0) == 0 || errno != ESRCH) {
            return "the helper outlived the program's end of its socket";
        }
        return "";
    });
    EXPECT_EQ(report, "");
}

// What the helper would not send, and what the kernel would not, reaches the echo as it would
// from a socket of the process's own. A payload too small for the helper's cookie cannot be sent
// through it at all: the system echo answers unavailable, so that its caller takes another way.
// The refused echoes ask for a time-out of 30 s: one of them waiting it out takes longer than the
// whole case otherwise does on any machine.
TEST(IcmpBrokerTest, RefusalsAndFailedSendsEndTheEchoAtOnce)
{
    const std::string report = testing::run_in_child_network([]() -> std::string {
        if (!testing::shell("ip link set lo mtu 1280") || !close_ping_group_range() || !testing::drop_net_raw()) {
            return "setup failed";
        }
        test::InstalledBroker installed;
        auto handle = open_icmp_handle();
        if (!handle || handle->kind() != IcmpSocketKind::brokered) {
            return "no brokered handle";
        }
        const Instant start = MonotonicClock::now();
        const auto too_big = icmp_send_echo(*handle, broker_loopback_v4,
            PingOptions{.size = 1400, .dont_fragment = true, .timeout_ms = broker_long_timeout_ms});
        if (!too_big || too_big->error != EchoError::too_big || too_big->from) {
            return "a don't-fragment echo over the link's MTU is not too big";
        }
        // The multicast the helper refuses, and the subnet broadcast the kernel refuses it.
        for (const char* refused : {"224.0.0.1", "127.255.255.255"}) {
            const auto outcome = icmp_send_echo(*handle, *parse_ip(refused), PingOptions{.timeout_ms = broker_long_timeout_ms});
            if (!outcome || outcome->error != EchoError::timeout || outcome->from) {
                return std::string("an echo to ") + refused + " was answered";
            }
        }
        for (std::uint16_t size = 0; size < broker::smallest_payload; ++size) {
            if (const auto outcome = icmp_send_echo(*handle, broker_loopback_v4, PingOptions{.size = size})) {
                return "an echo of " + std::to_string(size) + " bytes was attempted: "
                    + (outcome->error ? std::string(echo_error_name(*outcome->error)) : "a reply");
            }
        }
        const auto smallest = icmp_send_echo(*handle, broker_loopback_v4,
            PingOptions{.size = broker::smallest_payload, .timeout_ms = broker_long_timeout_ms});
        if (!smallest || smallest->error || smallest->bytes != 16U) {
            return "no reply to an echo of the smallest payload";
        }
        if (MonotonicClock::now() - start >= broker_long_timeout) {
            return "a refused echo waited for its time-out";
        }

        Runtime runtime(RuntimeOptions{.io_threads = 1, .blocking_threads = 1});
        const IcmpClients clients = create_icmp_clients(runtime.executor());
        if (!clients.v4 || !clients.v6) {
            return "no clients";
        }
        const auto multicast = runtime.block_on(clients.v6->ping(*parse_ip("ff02::1"), 1, 1, {}, broker_long_timeout));
        if (multicast || multicast.error() != IcmpClientError::send_failed
            || MonotonicClock::now() - start >= broker_long_timeout) {
            return "an echo to all IPv6 nodes was not refused at once";
        }
        const std::array<std::byte, broker::smallest_payload - 1> seven{};
        const auto small = runtime.block_on(clients.v4->ping(broker_loopback_v4, 1, 2, seven, broker_long_timeout));
        if (small || small.error() != IcmpClientError::send_failed || MonotonicClock::now() - start >= broker_long_timeout) {
            return "an echo of seven bytes was not refused at once";
        }
        return "";
    });
    EXPECT_EQ(report, "");
}

// Echoes asked for faster than the helper's budget: the ones past it come back at once as not
// sent, for want of room to send (as a full socket queue would say), about the very request. Each
// asks the helper to look out for its answer for the longest wait there is, a minute: a refusal
// held to that would come long after this case has stopped reading, whatever the machine's load.
TEST(IcmpBrokerTest, EchoesPastTheHelpersBudgetComeBackNotSentAtOnce)
{
    const std::string report = testing::run_in_child_network([]() -> std::string {
        if (!close_ping_group_range() || !testing::drop_net_raw()) {
            return "cannot take the rights away";
        }
        test::InstalledBroker installed;
        auto socket = IcmpSocket::open(IcmpFamily::v4, IcmpSocketKind::brokered);
        if (!socket) {
            return "no brokered socket";
        }
        socket->enlarge_buffers(1 << 20);
        const std::vector<std::byte> payload(56);
        const std::uint16_t identifier = 0x5a5a;
        constexpr std::uint16_t asked = 2'000;
        constexpr std::chrono::milliseconds answer_wait(broker::longest_wait_ms);
        const Instant asked_first = MonotonicClock::now();
        for (std::uint16_t sequence = 0; sequence < asked; ++sequence) {
            const auto request = build_echo_request(IcmpFamily::v4, identifier, sequence, payload);
            while (!socket->send_to(broker_loopback_v4, request, answer_wait)) {
                // The hand-over queue is full for a moment: let the helper catch up.
                std::this_thread::sleep_for(1ms);
            }
        }
        std::size_t replies = 0;
        std::size_t not_sent = 0;
        while (socket->wait_readable(500ms).data) {
            for (ReceiveResult received; (received = socket->receive(false)).status != ReceiveStatus::empty;) {
                if (received.status != ReceiveStatus::arrived || received.arrival.message.identifier != identifier) {
                    continue;
                }
                if (received.arrival.kind != ArrivalKind::not_sent) {
                    ++replies;
                } else if (received.arrival.send_error != ENOBUFS || received.arrival.read_at - asked_first >= answer_wait) {
                    return "a refusal with errno " + std::to_string(received.arrival.send_error) + " or late";
                } else {
                    ++not_sent;
                }
            }
        }
        if (not_sent == 0 || replies == 0) {
            return std::to_string(replies) + " replies and " + std::to_string(not_sent) + " refusals of "
                + std::to_string(asked) + " echoes";
        }
        return "";
    });
    EXPECT_EQ(report, "");
}

TEST(IcmpBrokerTest, AHelperThatFailsIsStartedOnlyOnce)
{
    for (const char* helper : {"/bin/false", "/nonexistent/vessa-icmp-helper"}) {
        SCOPED_TRACE(helper);
        IcmpBroker broker(helper);
        EXPECT_EQ(broker.open_channel(IcmpFamily::v4).error(), EPERM);
        EXPECT_EQ(broker.open_channel(IcmpFamily::v6).error(), EPERM);
        EXPECT_EQ(broker.helper_runs(), 1U);
    }
    const auto failed = start_icmp_helper("/bin/false");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "/bin/false ended with status 1");
    EXPECT_EQ(IcmpBroker("").open_channel(IcmpFamily::v4).error(), EPERM);
}

// The helper serves only a program that started it with its end of a socket pair, takes no
// options that could change what it does, and does not run as another user: a set-user-ID copy
// (root's, here) would keep root's ids after giving up its capabilities.
TEST(IcmpBrokerTest, TheHelperRefusesArgumentsAndStrangers)
{
    const std::string helper = test::built_icmp_helper().string();
    const auto with_argument = run_to_end({helper, "--open=packet"});
    ASSERT_TRUE(with_argument) << with_argument.error();
    EXPECT_EQ(with_argument->exit_code, 2);
    EXPECT_NE(with_argument->output.find("takes no arguments"), std::string::npos) << with_argument->output;
    const auto without_socket = run_to_end({helper});
    ASSERT_TRUE(without_socket) << without_socket.error();
    EXPECT_EQ(without_socket->exit_code, 2);
    EXPECT_NE(without_socket->output.find("only for Vessa"), std::string::npos) << without_socket->output;

    test::TempDir folder;
    ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
    const auto set_user_id = folder.path() / icmp_helper_name;
    std::filesystem::copy_file(helper, set_user_id);
    ASSERT_EQ(::chmod(set_user_id.c_str(), 04755), 0);
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, std::vector<std::string>{"--open=packet"}}) {
        std::vector<std::string> argv{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
            "--inh-caps=-all", "--", set_user_id.string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const auto borrowed = run_to_end(argv);
        ASSERT_TRUE(borrowed) << borrowed.error();
        EXPECT_EQ(borrowed->exit_code, 4) << borrowed->output;
        EXPECT_NE(borrowed->output.find("does not run set-user-ID or set-group-ID"), std::string::npos)
            << borrowed->output;
    }
}

// Installed, the helper lives out of the users' PATH in libexec/vessa next to the program's bin
// folder; a program anywhere else (a build tree, a bin folder without that helper) keeps it beside.
TEST(IcmpBrokerTest, TheProgramFindsItsHelperWhereItWasInstalled)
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

// The cookie in the echo request with `identifier` and `sequence` that `capture` (a raw ICMP
// socket) sees next, within `limit`.
std::optional<std::uint64_t> captured_cookie(int capture, std::uint16_t identifier, std::uint16_t sequence,
    std::chrono::milliseconds limit)
{
    const Instant end = MonotonicClock::now() + limit;
    std::array<unsigned char, 2048> packet{};
    for (Instant now = MonotonicClock::now(); now < end; now = MonotonicClock::now()) {
        pollfd entry{capture, POLLIN, 0};
        if (::poll(&entry, 1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(end - now).count())) <= 0) {
            break;
        }
        const ssize_t got = ::recv(capture, packet.data(), packet.size(), MSG_DONTWAIT);
        if (got < 20) {
            continue;
        }
        const std::size_t at = static_cast<std::size_t>(packet[0] & 0x0f) * 4;
        const auto u16_at = [&packet](std::size_t index) { return (packet[index] << 8) | packet[index + 1]; };
        if (static_cast<std::size_t>(got) < at + 16 || packet[at] != 8 || u16_at(at + 4) != identifier
            || u16_at(at + 6) != sequence) {
            continue;
        }
        std::uint64_t cookie = 0;
        for (std::size_t index = 0; index < 8; ++index) {
            cookie = (cookie << 8) | packet[at + 8 + index];
        }
        return cookie;
    }
    return std::nullopt;
}

// The answers to the channel's requests that come within `limit`, until `count` have come.
std::vector<broker::Answer> answers_of(IcmpBrokerChannel& channel, std::size_t count, std::chrono::milliseconds limit)
{
    std::vector<broker::Answer> answers;
    const Instant end = MonotonicClock::now() + limit;
    for (Instant now = MonotonicClock::now(); answers.size() < count && now < end; now = MonotonicClock::now()) {
        pollfd entry{channel.native_handle(), POLLIN, 0};
        if (::poll(&entry, 1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(end - now).count())) <= 0) {
            break;
        }
        while (const auto answer = channel.receive()) {
            answers.push_back(*answer);
        }
    }
    return answers;
}

// Each helper keys its cookies anew, so what one helper's echoes show says nothing of another's;
// and while an echo waits, the helper takes no second one of the same destination, identifier
// and sequence: that comes back refused as busy, and only the first leaves. Loopback does not
// answer here, so the first echo is still waiting when the second is asked for.
TEST(IcmpBrokerTest, EachHelperDrawsItsOwnCookiesAndSendsOneEchoOfAnIdentityAtATime)
{
    const std::string report = testing::run_in_child_network([]() -> std::string {
        if (!(std::ofstream("/proc/sys/net/ipv4/icmp_echo_ignore_all") << "1" << std::flush)) {
            return "cannot silence loopback";
        }
        const int capture = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (capture < 0) {
            return "no raw socket to watch the echoes";
        }
        broker::EchoRequest request;
        request.family = broker::Family::v4;
        request.destination = {127, 0, 0, 1};
        request.identifier = 0x6b6b;
        request.sequence = 1;
        request.payload_size = broker::smallest_payload;
        request.wait_ms = broker::longest_wait_ms;
        std::vector<std::uint64_t> cookies;
        std::string problem;
        for (int instance = 0; instance < 2 && problem.empty(); ++instance) {
            const std::string which = "helper " + std::to_string(instance + 1) + ": ";
            IcmpBroker helper(test::built_icmp_helper());
            auto channel = helper.open_channel(IcmpFamily::v4);
            if (!channel) {
                problem = which + "no channel (errno " + std::to_string(channel.error()) + ")";
                break;
            }
            if (!(*channel)->send(request) || !(*channel)->send(request)) {
                problem = which + "a request was not handed over";
                break;
            }
            const auto answers = answers_of(**channel, 1, 3s);
            if (answers.size() != 1 || answers[0].kind != broker::AnswerKind::refused
                || answers[0].refusal != broker::Refusal::busy || answers[0].sequence != request.sequence) {
                problem = which + "the second echo was not refused as busy (" + std::to_string(answers.size())
                    + " answers)";
                break;
            }
            const auto cookie = captured_cookie(capture, request.identifier, request.sequence, 3s);
            if (!cookie) {
                problem = which + "the first echo was not seen";
                break;
            }
            cookies.push_back(*cookie);
        }
        ::close(capture);
        if (problem.empty() && cookies[0] == cookies[1]) {
            problem = "both helpers drew the same first cookie";
        }
        return problem;
    });
    EXPECT_EQ(report, "");
}

} // namespace
} // namespace vessa::platform
