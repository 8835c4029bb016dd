// The ICMP helper as an attacker meets it: a throwaway root-owned copy granted CAP_NET_RAW, in the
// lab's client where the system allows no ICMP datagram sockets, started by the user nobody's own
// client that speaks the helper's records directly. It gets no descriptor, cannot make the helper
// send anything but a well-formed echo request (every packet that leaves the client is recorded
// at the router), and never hears of another process's ICMP. Beside it, the program's own echoes
// through the helper measure what datagram sockets measure on the same link.
#include "platform/icmp/icmp_broker.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/json/json.hpp"
#include "core/mtu/mtu_search.hpp"
#include "core/ping/probes.hpp"
#include "core/runtime/runtime.hpp"
#include "platform/icmp/broker_protocol.hpp"
#include "platform/icmp/icmp_packet.hpp"
#include "platform/icmp/send_budget.hpp"
#include "core/ping/system_echo.hpp"
#include "platform/process/child_process.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/lab_test.hpp"
#include "tests/support/child_network.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/installed_broker.hpp"
#include "tests/support/load_allowance.hpp"
#include "tests/support/temp_dir.hpp"

namespace vessa::platform {
namespace {

namespace fs = std::filesystem;
namespace broker = platform::broker;
using namespace std::chrono_literals;
using lab::LabNetwork;

constexpr unsigned broker_lab_nobody = 65534;
const broker::AddressBytes broker_lab_cloudflare{1, 1, 1, 1};

class IcmpBrokerLabTest : public lab::LabTest {};

// A throwaway install as root makes it: a root-owned folder holding a copy of the helper that
// carries the grant of its own.
class GrantedHelper {
public:
    GrantedHelper()
    {
        EXPECT_EQ(::chmod(folder_.path().c_str(), 0755), 0);
        fs::copy_file(test::built_icmp_helper(), path());
        const auto granted = run_to_end({"/usr/sbin/setcap", "cap_net_raw+ep", path().string()});
        EXPECT_TRUE(granted && granted->exit_code == 0) << (granted ? granted->output : granted.error());
    }
    fs::path path() const { return folder_.path() / icmp_helper_name; }

private:
    test::TempDir folder_;
};

// The client's ping_group_range closed, as the kernel has it by default.
lab::Topology without_datagram_icmp(lab::Topology topology = lab::home_topology())
{
    topology.node("client").ping_group_range.reset();
    return topology;
}

// Runs `body` in a child of the calling thread (so in its network namespace) as the user nobody,
// without any capability, and answers its report (empty when all was well). `alongside` runs in
// this process meanwhile; each gets its end of a socket pair to pace the other.
std::string as_nobody(const std::function<std::string(int peer)>& body, const std::function<void(int peer)>& alongside = {})
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        return "no socket pair";
    }
    int report_pipe[2];
    if (::pipe2(report_pipe, O_CLOEXEC) != 0) {
        return "no pipe";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pair[0]);
        ::close(report_pipe[0]);
        std::string report;
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct sets[2]{};
        if (::setgroups(0, nullptr) != 0 || ::setresgid(broker_lab_nobody, broker_lab_nobody, broker_lab_nobody) != 0
            || ::setresuid(broker_lab_nobody, broker_lab_nobody, broker_lab_nobody) != 0) {
            report = "cannot become nobody";
        } else if (::syscall(SYS_capget, &header, sets) != 0 || sets[0].permitted != 0 || sets[0].effective != 0
            || sets[1].permitted != 0) {
            report = "nobody kept a capability";
        } else {
            report = body(pair[1]);
        }
        (void)!::write(report_pipe[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(pair[1]);
    ::close(report_pipe[1]);
    if (alongside) {
        alongside(pair[0]);
    }
    std::string report;
    std::array<char, 512> chunk{};
    for (ssize_t got; (got = ::read(report_pipe[0], chunk.data(), chunk.size())) > 0;) {
        report.append(chunk.data(), static_cast<std::size_t>(got));
    }
    ::close(report_pipe[0]);
    ::close(pair[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return "the client died (status " + std::to_string(status) + "): " + report;
    }
    return report;
}

// The user's own client: it starts the granted helper as the program would and speaks the
// records itself, and notes any descriptor that ever comes along with them.
class UserClient {
public:
    explicit UserClient(const fs::path& helper)
    {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
            problem_ = "no socket pair";
            return;
        }
        socket_ = pair[0];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pair[1], 3);
        std::string path = helper.string();
        char* argv[] = {path.data(), nullptr};
        char* environment[] = {nullptr};
        if (::posix_spawn(&helper_, path.c_str(), &actions, nullptr, argv, environment) != 0) {
            problem_ = "the helper did not start";
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(pair[1]);
    }
    ~UserClient()
    {
        ::close(socket_);
        if (helper_ > 0) {
            ::waitpid(helper_, nullptr, 0);
        }
    }

    pid_t helper() const { return helper_; }
    const std::string& problem() const { return problem_; }
    bool got_descriptor() const { return got_descriptor_; }

    void ask(std::span<const std::byte> bytes) { (void)::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // False when the helper's queue has no room for the record now.
    bool try_ask(std::span<const std::byte> bytes)
    {
        return ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) >= 0;
    }

    // The next record within `limit`, as the client reads it: with room for descriptors.
    std::optional<broker::Answer> next(std::chrono::milliseconds limit = 3000ms)
    {
        pollfd entry{socket_, POLLIN, 0};
        if (::poll(&entry, 1, static_cast<int>(limit.count())) <= 0) {
            return std::nullopt;
        }
        std::array<std::byte, 512> buffer{};
        alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int) * 16)> control{};
        iovec vector{buffer.data(), buffer.size()};
        msghdr header{};
        header.msg_iov = &vector;
        header.msg_iovlen = 1;
        header.msg_control = control.data();
        header.msg_controllen = control.size();
        const ssize_t length = ::recvmsg(socket_, &header, MSG_CMSG_CLOEXEC);
        if (header.msg_controllen != 0 || (header.msg_flags & MSG_CTRUNC) != 0) {
            got_descriptor_ = true;
        }
        if (length <= 0) {
            return std::nullopt;
        }
        return broker::decode_answer(std::span(buffer).first(static_cast<std::size_t>(length)));
    }

private:
    int socket_ = -1;
    pid_t helper_ = -1;
    std::string problem_;
    bool got_descriptor_ = false;
};

broker::EchoRequest echo_to(broker::Family family, broker::AddressBytes destination, std::uint16_t identifier,
    std::uint16_t sequence, std::uint16_t size = 56, std::uint8_t ttl = 64)
{
    broker::EchoRequest request;
    request.family = family;
    request.destination = destination;
    request.identifier = identifier;
    request.sequence = sequence;
    request.payload_size = size;
    request.ttl = ttl;
    request.wait_ms = 2000;
    request.tag = sequence;
    return request;
}

// One IP packet seen arriving at the router from the client.
struct SeenPacket {
    int version = 0;
    int protocol = 0;
    int icmp_type = -1;
    std::uint16_t identifier = 0;
    std::size_t length = 0;
    std::string destination;
};

// Records every IP packet that arrives on one interface of one node, from the moment it is made.
class PacketRecorder {
public:
    PacketRecorder(LabNetwork& network, const std::string& node, const std::string& interface)
    {
        fd_ = network.run_in(node, [interface] {
            const int fd = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_ALL));
            const int bytes = 4 << 20;
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
            sockaddr_ll address{};
            address.sll_family = AF_PACKET;
            address.sll_protocol = htons(ETH_P_ALL);
            address.sll_ifindex = static_cast<int>(::if_nametoindex(interface.c_str()));
            ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
            return fd;
        });
    }
    ~PacketRecorder() { ::close(fd_); }

    // Everything that arrived so far, leaving out the neighbour discovery and group reports the
    // client's kernel sends of its own accord.
    std::vector<SeenPacket> arrived()
    {
        std::vector<SeenPacket> packets;
        std::array<unsigned char, 65536> buffer{};
        for (;;) {
            sockaddr_ll from{};
            socklen_t length = sizeof from;
            const ssize_t got = ::recvfrom(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT,
                reinterpret_cast<sockaddr*>(&from), &length);
            if (got < 0) {
                return packets;
            }
            if (from.sll_pkttype == PACKET_OUTGOING || got < 20) {
                continue;
            }
            SeenPacket packet;
            packet.length = static_cast<std::size_t>(got);
            packet.version = buffer[0] >> 4;
            std::array<char, INET6_ADDRSTRLEN> text{};
            std::size_t icmp_at = 0;
            if (packet.version == 4) {
                packet.protocol = buffer[9];
                icmp_at = static_cast<std::size_t>(buffer[0] & 0x0f) * 4;
                ::inet_ntop(AF_INET, &buffer[16], text.data(), text.size());
            } else if (packet.version == 6 && got >= 48) {
                packet.protocol = buffer[6];
                icmp_at = 40;
                // Group reports carry a hop-by-hop header (router alert) before their ICMPv6.
                if (packet.protocol == 0) {
                    packet.protocol = buffer[40];
                    icmp_at += (static_cast<std::size_t>(buffer[41]) + 1) * 8;
                }
                ::inet_ntop(AF_INET6, &buffer[24], text.data(), text.size());
            } else {
                continue;
            }
            packet.destination = text.data();
            if ((packet.protocol == 1 || packet.protocol == 58) && static_cast<std::size_t>(got) >= icmp_at + 8) {
                packet.icmp_type = buffer[icmp_at];
                packet.identifier = static_cast<std::uint16_t>((buffer[icmp_at + 4] << 8) | buffer[icmp_at + 5]);
            }
            // Group membership (130 to 132, 143) and neighbour discovery (133 to 137).
            const bool kernel_chatter = packet.protocol == 58
                && ((packet.icmp_type >= 130 && packet.icmp_type <= 137) || packet.icmp_type == 143);
            if (!kernel_chatter) {
                packets.push_back(packet);
            }
        }
    }

private:
    int fd_ = -1;
};

std::string describe(const broker::Answer& answer)
{
    return "kind " + std::to_string(static_cast<int>(answer.kind)) + " tag " + std::to_string(answer.tag) + " reason "
        + std::to_string(answer.refusal ? static_cast<int>(*answer.refusal) : 0) + " value " + std::to_string(answer.value);
}

TEST_F(IcmpBrokerLabTest, AUsersOwnClientGetsNoDescriptorAndCanHaveOnlyWellFormedEchoesSent)
{
    LabNetwork network(without_datagram_icmp());
    GrantedHelper helper;
    // The first echo resolves the router's link-layer address, so that the recording holds only
    // what the helper sends.
    (void)network.run_program("client", {"ping", "-c", "1", "-W", "1", "192.168.1.1"});
    PacketRecorder recorder(network, "router", "lan0");

    const std::string report = network.run_in("client", [&helper] {
        return as_nobody([&helper](int) -> std::string {
            UserClient client(helper.path());
            if (!client.problem().empty()) {
                return client.problem();
            }
            const auto ready = client.next();
            if (client.got_descriptor()) {
                return std::string("the helper handed the user's client a descriptor");
            }
            if (!ready || ready->kind != broker::AnswerKind::ready || ready->value != (broker::ready_v4 | broker::ready_v6)) {
                return "the helper did not say it was ready with both sockets";
            }
            // The helper's descriptors are out of reach of the user who started it.
            const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, client.helper(), 0));
            for (int fd = 0; pidfd >= 0 && fd < 16; ++fd) {
                if (const int stolen = static_cast<int>(::syscall(SYS_pidfd_getfd, pidfd, fd, 0)); stolen >= 0) {
                    return "the user took descriptor " + std::to_string(fd) + " out of the helper";
                }
            }
            if (pidfd >= 0) {
                ::close(pidfd);
            }
            std::error_code listing;
            fs::directory_iterator("/proc/" + std::to_string(client.helper()) + "/fd", listing);
            if (!listing) {
                return std::string("the user may list the helper's descriptors");
            }

            const auto to = [](broker::Family family, broker::AddressBytes address) {
                return broker::encode_request(echo_to(family, address, 0x7777, 1));
            };
            const auto changed = [](int at, int value) {
                auto bytes = broker::encode_request(echo_to(broker::Family::v4, broker_lab_cloudflare, 0x7777, 1));
                bytes[static_cast<std::size_t>(at)] = std::byte(value);
                return bytes;
            };
            struct Refused {
                std::string name;
                std::vector<std::byte> bytes;
                broker::AnswerKind kind;
                std::uint32_t detail;
            };
            const auto record = [](auto bytes) { return std::vector<std::byte>(bytes.begin(), bytes.end()); };
            constexpr auto refused = broker::AnswerKind::refused;
            constexpr auto send_failed = broker::AnswerKind::send_failed;
            constexpr auto echo_reply = broker::AnswerKind::echo_reply;
            constexpr auto icmp_error = broker::AnswerKind::icmp_error;
            const auto reason = [](broker::Refusal refusal) { return static_cast<std::uint32_t>(refusal); };
            auto oversize = echo_to(broker::Family::v4, broker_lab_cloudflare, 0x7777, 1);
            oversize.payload_size = broker::largest_payload + 1;
            const auto undersize = echo_to(broker::Family::v4, broker_lab_cloudflare, 0x7777, 1, broker::smallest_payload - 1);
            const std::vector<Refused> refusals{
                {"another protocol family", record(changed(2, 17)), refused, reason(broker::Refusal::family)},
                {"another kind of request", record(changed(1, 2)), refused, reason(broker::Refusal::malformed)},
                {"the limited broadcast", record(to(broker::Family::v4, {255, 255, 255, 255})), refused,
                    reason(broker::Refusal::destination)},
                {"IPv4 multicast", record(to(broker::Family::v4, {224, 0, 0, 1})), refused,
                    reason(broker::Refusal::destination)},
                {"IPv6 multicast", record(to(broker::Family::v6, {0xff, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1})),
                    refused, reason(broker::Refusal::destination)},
                {"the unspecified address", record(to(broker::Family::v4, {})), refused,
                    reason(broker::Refusal::destination)},
                // The subnet's broadcast: the helper never allows broadcasts, so the kernel refuses.
                {"the subnet broadcast", record(to(broker::Family::v4, {192, 168, 1, 255})), send_failed, EACCES},
                {"over 65,507 bytes", record(broker::encode_request(oversize)), refused, reason(broker::Refusal::size)},
                {"under 8 bytes", record(broker::encode_request(undersize)), refused, reason(broker::Refusal::size)},
                {"TTL 0", record(changed(4, 0)), refused, reason(broker::Refusal::ttl)},
                {"a short record", std::vector<std::byte>(3), refused, reason(broker::Refusal::malformed)},
                // Read as 0 bytes, as the end of the pair is: the helper tells them apart and goes on.
                {"an empty record", {}, refused, reason(broker::Refusal::malformed)},
                {"a long record", std::vector<std::byte>(broker::request_size + 8), refused, reason(broker::Refusal::malformed)},
            };
            for (const Refused& entry : refusals) {
                client.ask(entry.bytes);
                const auto answer = client.next();
                if (!answer || answer->kind != entry.kind
                    || (entry.kind == refused ? reason(answer->refusal.value_or(broker::Refusal{})) : answer->value)
                        != entry.detail) {
                    return entry.name + ": " + (answer ? describe(*answer) : std::string("no answer"));
                }
            }

            // What it does send: echoes it builds itself, and only their answers come back.
            client.ask(broker::encode_request(echo_to(broker::Family::v4, broker_lab_cloudflare, 0x7777, 20)));
            client.ask(broker::encode_request(echo_to(broker::Family::v4, broker_lab_cloudflare, 0x7777, 21, 32, 1)));
            client.ask(broker::encode_request(echo_to(broker::Family::v6,
                {0x26, 0x06, 0x47, 0, 0x47, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x11, 0x11}, 0x7777, 22)));
            std::vector<broker::Answer> answers;
            for (int index = 0; index < 3; ++index) {
                const auto answer = client.next();
                if (!answer) {
                    return "only " + std::to_string(index) + " of three echoes were answered";
                }
                answers.push_back(*answer);
            }
            std::ranges::sort(answers, {}, &broker::Answer::tag);
            if (answers[0].kind != echo_reply || answers[0].data_size != 56 || answers[0].source != broker_lab_cloudflare
                || !answers[0].received || !answers[0].sent || answers[0].ttl != 59) {
                return "the IPv4 echo: " + describe(answers[0]);
            }
            if (answers[1].kind != icmp_error || answers[1].icmp_type != 11
                || answers[1].source != broker::AddressBytes{192, 168, 1, 1}) {
                return "the TTL 1 echo: " + describe(answers[1]);
            }
            if (answers[2].kind != echo_reply || answers[2].family != broker::Family::v6 || answers[2].data_size != 56) {
                return "the IPv6 echo: " + describe(answers[2]);
            }
            if (client.next(300ms)) {
                return std::string("an answer nobody asked for");
            }
            return std::string(client.got_descriptor() ? "a descriptor came with an answer" : "");
        });
    });
    EXPECT_EQ(report, "");

    std::vector<std::string> echoes;
    for (const SeenPacket& packet : recorder.arrived()) {
        const bool echo_request = (packet.version == 4 && packet.protocol == 1 && packet.icmp_type == 8)
            || (packet.version == 6 && packet.protocol == 58 && packet.icmp_type == 128);
        EXPECT_TRUE(echo_request && packet.identifier == 0x7777)
            << "version " << packet.version << " protocol " << packet.protocol << " type " << packet.icmp_type << " to "
            << packet.destination;
        echoes.push_back(packet.destination + " " + std::to_string(packet.length));
    }
    std::ranges::sort(echoes);
    // 20 + 8 + 56, 20 + 8 + 32 and 40 + 8 + 56 bytes.
    EXPECT_EQ(echoes, (std::vector<std::string>{"1.1.1.1 60", "1.1.1.1 84", "2606:4700:4700::1111 104"}));
}

// Another process's ICMP: root's echoes with the same identifier and sequence as the user's, whose
// replies reach the helper's raw socket first, and Debian's ping sending beside it all along. Root's
// echoes of 0 to 7 bytes (of one byte, with every value it can hold) would pass for the user's of
// the same size, which hold too little of the cookie: the helper refuses those sizes.
TEST_F(IcmpBrokerLabTest, AUsersClientNeverHearsOfAnotherProcesssIcmp)
{
    auto topology = without_datagram_icmp();
    topology.link("line").impairment = lab::Impairment{.a_to_b = {.delay = 20ms}, .b_to_a = {.delay = 20ms}};
    LabNetwork network(topology);
    GrantedHelper helper;
    network.start_process("client", {"ping", "-n", "-q", "-i", "0.01", "8.8.8.8"});
    network.start_process("client", {"ping", "-n", "-q", "-i", "0.01", "2606:4700:4700::1111"});

    const std::string report = network.run_in("client", [&helper] {
        const auto roots_echo = [](int peer) {
            // Root's own raw socket sends first: 100 bytes, identifier 0x5151, sequence 9.
            const int raw = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
            char go = 0;
            if (::read(peer, &go, 1) != 1) {
                ::close(raw);
                return;
            }
            const std::vector<std::byte> payload(100, std::byte{0x42});
            const auto request = build_echo_request(IcmpFamily::v4, 0x5151, 9, payload);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_addr.s_addr = htonl(0x01010101);
            (void)::sendto(raw, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            // The user's request goes a moment later, so root's reply arrives while it waits.
            std::this_thread::sleep_for(5ms);
            (void)!::write(peer, &go, 1);
            if (::read(peer, &go, 1) != 1) {
                ::close(raw);
                return;
            }
            // Echoes of 0 to 7 bytes, sequence 30 + size; of one byte, all 256 of them.
            for (std::uint16_t size = 0; size < broker::smallest_payload; ++size) {
                for (int value = 0; value < (size == 1 ? 256 : 1); ++value) {
                    const std::vector<std::byte> small(size, std::byte(value));
                    const auto echo = build_echo_request(IcmpFamily::v4, 0x5151, static_cast<std::uint16_t>(30 + size), small);
                    (void)::sendto(raw, echo.data(), echo.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
                }
            }
            std::this_thread::sleep_for(5ms);
            (void)!::write(peer, &go, 1);
            // Until the user's side is done.
            while (::read(peer, &go, 1) > 0) {
            }
            ::close(raw);
        };
        return as_nobody(
            [&helper](int peer) -> std::string {
                UserClient client(helper.path());
                if (!client.problem().empty() || !client.next() || client.got_descriptor()) {
                    return "the helper did not start as a broker";
                }
                char go = 1;
                if (::write(peer, &go, 1) != 1 || ::read(peer, &go, 1) != 1) {
                    return std::string("root's echo did not go");
                }
                client.ask(broker::encode_request(echo_to(broker::Family::v4, broker_lab_cloudflare, 0x5151, 9, 32)));
                const auto answer = client.next();
                if (!answer || answer->kind != broker::AnswerKind::echo_reply || answer->data_size != 32 || !answer->sent
                    || !answer->received) {
                    return "the answer is not the user's own: " + (answer ? describe(*answer) : std::string("none"));
                }
                const double round_trip_ms = static_cast<double>(answer->received->seconds - answer->sent->seconds) * 1e3
                    + (static_cast<double>(answer->received->nanoseconds) - answer->sent->nanoseconds) / 1e6;
                if (round_trip_ms < 40.0) {
                    return "a reply after " + std::to_string(round_trip_ms) + " ms cannot have crossed the line";
                }
                // Echoes of the user's own while the pings go on: one answer each, and nothing else.
                for (std::uint16_t sequence = 1; sequence <= 10; ++sequence) {
                    client.ask(broker::encode_request(echo_to(broker::Family::v4, broker_lab_cloudflare, 0x6000, sequence)));
                }
                std::vector<std::uint16_t> answered;
                while (const auto next = client.next(500ms)) {
                    if (next->kind != broker::AnswerKind::echo_reply || next->identifier != 0x6000 || next->tag != next->sequence) {
                        return "an answer not about the user's echoes: " + describe(*next);
                    }
                    answered.push_back(next->sequence);
                }
                std::ranges::sort(answered);
                if (answered != std::vector<std::uint16_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}) {
                    return "answers for " + std::to_string(answered.size()) + " of ten echoes";
                }

                // The user's echoes of 0 to 7 bytes, right behind root's of the same identity.
                if (::write(peer, &go, 1) != 1 || ::read(peer, &go, 1) != 1) {
                    return std::string("root's small echoes did not go");
                }
                for (std::uint16_t size = 0; size < broker::smallest_payload; ++size) {
                    client.ask(broker::encode_request(
                        echo_to(broker::Family::v4, broker_lab_cloudflare, 0x5151, static_cast<std::uint16_t>(30 + size), size)));
                }
                std::vector<std::uint16_t> refused_sizes;
                while (const auto next = client.next(500ms)) {
                    if (next->kind != broker::AnswerKind::refused || next->refusal != broker::Refusal::size
                        || next->identifier != 0x5151 || next->sequence < 30) {
                        std::string round_trip;
                        if (next->sent && next->received) {
                            round_trip = ", " + std::to_string((next->received->seconds - next->sent->seconds) * 1000
                                + (static_cast<std::int64_t>(next->received->nanoseconds) - next->sent->nanoseconds)
                                    / 1'000'000) + " ms after its send";
                        }
                        return "the echo of " + std::to_string(next->sequence - 30) + " bytes: " + describe(*next)
                            + " data " + std::to_string(next->data_size) + round_trip;
                    }
                    refused_sizes.push_back(static_cast<std::uint16_t>(next->sequence - 30));
                }
                std::ranges::sort(refused_sizes);
                if (refused_sizes != std::vector<std::uint16_t>{0, 1, 2, 3, 4, 5, 6, 7}) {
                    return "refusals for " + std::to_string(refused_sizes.size()) + " of eight small echoes";
                }
                return std::string(client.got_descriptor() ? "a descriptor came with an answer" : "");
            },
            roots_echo);
    });
    EXPECT_EQ(report, "");
}

// What one interface of one node has received so far, as its counters say.
struct Received {
    std::uint64_t packets = 0;
    std::uint64_t bytes = 0;
};

Received received_on(LabNetwork& network, const std::string& node, const std::string& interface)
{
    const auto listed = network.run_program(node, {"ip", "-s", "-j", "link", "show", "dev", interface});
    const auto links = json::Json::parse(listed.output, nullptr, false);
    if (!links.is_array() || links.empty() || !links[0].contains("stats64")) {
        ADD_FAILURE() << "no counters of " << interface << ": " << listed.output;
        return {};
    }
    const auto& rx = links[0]["stats64"]["rx"];
    return {rx["packets"].get<std::uint64_t>(), rx["bytes"].get<std::uint64_t>()};
}

constexpr auto budget_flood_time = std::chrono::seconds(1);
constexpr auto budget_flood_pause = std::chrono::milliseconds(500);

// A user's flood of echoes, sent as fast as the helper takes them, each asking for the shortest
// wait so that its table of waiting requests never fills: a second of it, a pause, then a burst
// twice the budget's. The helper serves records in order, so a request it refuses before the
// budget (an empty payload) is answered once it has served everything asked before.
class BrokerBudgetFlood {
public:
    BrokerBudgetFlood(UserClient& client, std::uint16_t payload)
        : client_(client)
        , payload_(payload)
    {
    }

    // Asks for echoes until `more` says no more; false when the helper refused one for another
    // reason than its budget.
    bool flood(const std::function<bool(std::uint16_t asked)>& more)
    {
        for (std::uint16_t asked = 0; more(asked);) {
            auto request = echo_to(broker::Family::v4, broker_lab_cloudflare, 0x4242, sequence_, payload_);
            request.wait_ms = 1;
            if (client_.try_ask(broker::encode_request(request))) {
                ++sequence_;
                ++asked;
            }
            while (const auto answer = client_.next(0ms)) {
                if (!count(*answer)) {
                    return false;
                }
            }
        }
        return true;
    }

    // Waits until the helper has served every request asked so far; false when it did not say so.
    bool served()
    {
        auto marker = echo_to(broker::Family::v4, broker_lab_cloudflare, 0x4343, 0, 0);
        marker.tag = kMarkerTag + markers_;
        ++markers_;
        while (!client_.try_ask(broker::encode_request(marker))) {
            std::this_thread::sleep_for(1ms);
        }
        while (const auto answer = client_.next(30'000ms)) {
            if (answer->kind == broker::AnswerKind::refused && answer->refusal == broker::Refusal::size
                && answer->tag == marker.tag) {
                return true;
            }
            if (!count(*answer)) {
                return false;
            }
        }
        problem_ = "no answer to the marker";
        return false;
    }

    std::size_t over_budget() const { return over_budget_; }
    std::uint16_t asked() const { return sequence_; }
    const std::string& problem() const { return problem_; }

private:
    static constexpr std::uint32_t kMarkerTag = 0x10000;

    bool count(const broker::Answer& answer)
    {
        if (answer.kind != broker::AnswerKind::refused) {
            return true;
        }
        if (answer.refusal != broker::Refusal::over_budget || answer.tag != answer.sequence) {
            problem_ = "a refusal that is not the budget's: " + describe(answer);
            return false;
        }
        ++over_budget_;
        return true;
    }

    UserClient& client_;
    std::uint16_t payload_;
    std::uint16_t sequence_ = 0;
    std::uint32_t markers_ = 0;
    std::size_t over_budget_ = 0;
    std::string problem_;
};

// Counted where they arrive, at the router, the echoes that left are what the helper's budget
// allows, judged against the time the helper was flooded as measured, however long that took on
// a busy machine. The most: the full buckets and what flowed in during the whole flood. The fewest
// need no clock: the first full buckets go out; then, the buckets empty, the pause lets in at
// least its own length's worth (at most their size), which the burst after it takes out.
TEST_F(IcmpBrokerLabTest, AFloodFromAUsersClientIsHeldToTheHelpersBudget)
{
    LabNetwork network(without_datagram_icmp());
    GrantedHelper helper;
    (void)network.run_program("client", {"ping", "-c", "1", "-W", "1", "192.168.1.1"});
    constexpr auto budget = broker::helper_send_limits;
    const double pause_seconds = std::chrono::duration<double>(budget_flood_pause).count();
    // Frames of an echo on the wire: link and IP headers for every fragment of 1,480 bytes.
    const auto wire_bytes = [](double message) { return message + (message / 1480 + 1) * (14 + 20); };
    const struct {
        std::uint16_t payload;
        // Echoes counted by the bytes that arrived (large ones leave in fragments), else by packets.
        bool by_bytes;
        // Of the echoes that may leave: a full bucket, and what flows in per second.
        double burst;
        double per_second;
        // Room for the kernel's own few packets.
        double others;
    } floods[] = {
        {56, false, static_cast<double>(budget.request_burst), static_cast<double>(budget.requests_per_second), 20},
        {broker::largest_payload, true, static_cast<double>(budget.byte_burst) / broker::largest_echo_message,
            static_cast<double>(budget.bytes_per_second) / broker::largest_echo_message, 1},
    };
    for (const auto& flood : floods) {
        SCOPED_TRACE(std::to_string(flood.payload) + " bytes");
        const Received before = received_on(network, "router", "lan0");
        std::int64_t flooded_us = -1;
        const std::string report = network.run_in("client", [&helper, &flood, &flooded_us] {
            return as_nobody(
                [&helper, &flood](int peer) -> std::string {
                    UserClient client(helper.path());
                    if (!client.problem().empty() || !client.next()) {
                        return std::string("the helper did not start");
                    }
                    BrokerBudgetFlood echoes(client, flood.payload);
                    const auto started = std::chrono::steady_clock::now();
                    const auto end = started + budget_flood_time;
                    const auto burst = static_cast<std::uint16_t>(2 * std::ceil(flood.burst));
                    if (!echoes.flood([end](std::uint16_t) { return std::chrono::steady_clock::now() < end; })
                        || !echoes.served()) {
                        return echoes.problem();
                    }
                    if (echoes.over_budget() == 0) {
                        return "none of " + std::to_string(echoes.asked()) + " requests was refused for the budget";
                    }
                    std::this_thread::sleep_for(budget_flood_pause);
                    if (!echoes.flood([burst](std::uint16_t asked) { return asked < burst; }) || !echoes.served()) {
                        return echoes.problem();
                    }
                    const std::int64_t took_us = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now() - started).count();
                    return ::write(peer, &took_us, sizeof took_us) == sizeof took_us
                        ? std::string()
                        : std::string("the flood's time was not handed over");
                },
                [&flooded_us](int peer) {
                    pollfd ready{peer, POLLIN, 0};
                    if (::poll(&ready, 1, 120'000) > 0 && ::read(peer, &flooded_us, sizeof flooded_us) != sizeof flooded_us) {
                        flooded_us = -1;
                    }
                });
        });
        ASSERT_EQ(report, "");
        ASSERT_GT(flooded_us, 0);
        const double message = broker::echo_header_size + flood.payload;
        const auto echoes_sent = [&] {
            const Received after = received_on(network, "router", "lan0");
            return flood.by_bytes ? static_cast<double>(after.bytes - before.bytes) / wire_bytes(message)
                                  : static_cast<double>(after.packets - before.packets);
        };
        // Less a part of an echo's worth left in each bucket when it refused.
        const double fewest = flood.burst + std::min(flood.burst, flood.per_second * pause_seconds) - 2;
        const double most = flood.burst + flood.per_second * static_cast<double>(flooded_us) / 1e6 + flood.others;
        // The last echoes may still be on their way to the router.
        EXPECT_TRUE(test::eventually([&] { return echoes_sent() >= fewest; })) << echoes_sent() << " of at least " << fewest;
        std::this_thread::sleep_for(300ms);
        EXPECT_LE(echoes_sent(), most) << "in " << flooded_us << " us";
    }
}

// One lab, one link: the program's echoes through the helper and through datagram sockets see the
// same hops, the same MTU and the same round trips (within what a busy machine may add; the
// benchmark measures how close they are).
TEST_F(IcmpBrokerLabTest, ThroughTheHelperTheProgramMeasuresWhatDatagramSocketsMeasure)
{
    auto topology = lab::home_topology();
    topology.link("line").impairment = lab::Impairment{.a_to_b = {.delay = 10ms}, .b_to_a = {.delay = 10ms}};
    topology.link("provider1").mtu = 1400;
    LabNetwork network(topology);
    const Ipv4Address cloudflare = parse_ip("1.1.1.1")->to_v4();

    struct Measured {
        IcmpSocketKind kind = IcmpSocketKind::raw;
        std::vector<std::optional<std::string>> hops;
        std::optional<std::uint32_t> mtu;
        std::vector<double> round_trips;
        std::vector<double> client_round_trips;
    };
    const auto measure = [&]() {
        Measured measured;
        auto handle = open_icmp_handle();
        measured.kind = handle ? handle->kind() : IcmpSocketKind::raw;
        CancelFlag cancel;
        (void)trace_hops(cloudflare, [&](const TracerouteHop& hop) { measured.hops.push_back(hop.ip); return true; }, cancel);
        const mtu::MtuSink sink{[](const json::Json&) { return true; }, CancelFlag()};
        measured.mtu = mtu::mtu_probe_loop(sink, cloudflare, mtu::system_mtu_probe_io()).path_mtu;
        for (int echo = 0; echo < 15 && handle; ++echo) {
            if (const auto outcome = icmp_send_echo(*handle, IpAddress(cloudflare), PingOptions{}); outcome && outcome->rtt_ms) {
                measured.round_trips.push_back(*outcome->rtt_ms);
            }
        }
        Runtime runtime(RuntimeOptions{.io_threads = 2, .blocking_threads = 2});
        const IcmpClients clients = create_icmp_clients(runtime.executor());
        for (std::uint16_t echo = 0; echo < 15; ++echo) {
            if (const auto round_trip = runtime.block_on(icmp_ping(clients, IpAddress(cloudflare), 0x3131, echo, 2s))) {
                measured.client_round_trips.push_back(*round_trip);
            }
        }
        return measured;
    };
    const auto [datagram, brokered] = network.run_in("client", [&] {
        EXPECT_TRUE(testing::drop_net_raw());
        (void)icmp_send_echo(IpAddress(cloudflare), PingOptions{});
        Measured datagram = measure();
        EXPECT_TRUE(std::ofstream("/proc/sys/net/ipv4/ping_group_range") << "1 0");
        test::InstalledBroker broker;
        Measured brokered = measure();
        return std::pair(std::move(datagram), std::move(brokered));
    });

    EXPECT_EQ(datagram.kind, IcmpSocketKind::datagram);
    EXPECT_EQ(brokered.kind, IcmpSocketKind::brokered);
    const std::vector<std::optional<std::string>> path{"192.168.1.1", "192.168.100.1", "100.64.0.1", "10.255.0.1",
        "198.18.0.1", "1.1.1.1"};
    EXPECT_EQ(datagram.hops, path);
    EXPECT_EQ(brokered.hops, path);
    EXPECT_EQ(datagram.mtu, 1400U);
    EXPECT_EQ(brokered.mtu, 1400U);
    const auto median = [](std::vector<double> values) {
        std::ranges::sort(values);
        return values.empty() ? -1.0 : values[values.size() / 2];
    };
    for (const auto* series : {&datagram.round_trips, &brokered.round_trips, &datagram.client_round_trips,
             &brokered.client_round_trips}) {
        ASSERT_GE(series->size(), 12U);
        EXPECT_GE(median(*series), 20.0);
    }
    EXPECT_NEAR(median(brokered.round_trips), median(datagram.round_trips), test::kLoadAllowanceMs);
    EXPECT_NEAR(median(brokered.client_round_trips), median(datagram.client_round_trips), test::kLoadAllowanceMs);
}

} // namespace
} // namespace vessa::platform
