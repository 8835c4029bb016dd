#include "platform/icmp/raw_icmp_supply.hpp"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <system_error>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include "platform/icmp/ping_group_range.hpp"
#include "platform/process/capabilities.hpp"
#include "platform/process/descriptor_passing.hpp"

namespace vessa::platform {

namespace {

// The helper opens two sockets and ends; on a loaded machine its start may still take a while.
constexpr auto helper_time_limit = std::chrono::seconds(5);
// The descriptor on which the helper expects its starter's socket.
constexpr int helper_socket_descriptor = 3;
// Sockets opened at start from an older grant: enough for the echoes in flight at once.
constexpr std::size_t opened_at_start = RawIcmpSupply::kept_per_family;

std::string system_text(int error)
{
    return std::generic_category().message(error);
}

int socket_option(int fd, int name)
{
    int value = -1;
    socklen_t length = sizeof value;
    return ::getsockopt(fd, SOL_SOCKET, name, &value, &length) == 0 ? value : -1;
}

// The family of a raw ICMP socket; nothing for any other descriptor.
std::optional<IcmpFamily> raw_icmp_family(int fd)
{
    if (socket_option(fd, SO_TYPE) != SOCK_RAW) {
        return std::nullopt;
    }
    const int domain = socket_option(fd, SO_DOMAIN);
    const int protocol = socket_option(fd, SO_PROTOCOL);
    if (domain == AF_INET && protocol == IPPROTO_ICMP) {
        return IcmpFamily::v4;
    }
    if (domain == AF_INET6 && protocol == IPPROTO_ICMPV6) {
        return IcmpFamily::v6;
    }
    return std::nullopt;
}

// Reads away what an idle raw socket queued: every ICMP packet of the host that its filter let in.
void drain(int fd)
{
    std::array<char, 64> scratch{};
    for (int read = 0; read < 100'000; ++read) {
        if (::recv(fd, scratch.data(), scratch.size(), MSG_DONTWAIT | MSG_TRUNC) < 0) {
            return;
        }
    }
}

// The system's receive queue size for a new socket: an idle socket in the stock keeps only the
// smallest, and gets this one back when it is handed out.
int default_receive_buffer()
{
    std::ifstream file("/proc/sys/net/core/rmem_default");
    int bytes = 0;
    if (!(file >> bytes) || bytes <= 0) {
        return 212'992;
    }
    return bytes;
}

void set_receive_buffer(int fd, int bytes)
{
    // The kernel doubles the value for its bookkeeping; halve it to land on `bytes`.
    const int asked = bytes / 2;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &asked, sizeof asked);
}

struct SpawnActions {
    posix_spawn_file_actions_t actions;
    SpawnActions() { posix_spawn_file_actions_init(&actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
};

} // namespace

std::filesystem::path icmp_helper_for(const std::filesystem::path& executable)
{
    const auto folder = executable.parent_path();
    if (folder.filename() == "bin") {
        auto installed = folder.parent_path() / "libexec" / "vessa" / icmp_helper_name;
        std::error_code error;
        if (std::filesystem::exists(std::filesystem::symlink_status(installed, error))) {
            return installed;
        }
    }
    return folder / icmp_helper_name;
}

std::expected<std::vector<FileDescriptor>, std::string> run_icmp_helper(const std::filesystem::path& helper)
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        return std::unexpected(system_text(errno));
    }
    FileDescriptor ours(pair[0]);
    FileDescriptor theirs(pair[1]);
    if (theirs.get() == helper_socket_descriptor) {
        // dup2 onto itself would leave close-on-exec set, and the helper would get nothing.
        theirs.reset(::fcntl(pair[1], F_DUPFD_CLOEXEC, helper_socket_descriptor + 1));
        if (!theirs.valid()) {
            return std::unexpected(system_text(errno));
        }
    }
    SpawnActions spawn;
    posix_spawn_file_actions_addopen(&spawn.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&spawn.actions, theirs.get(), helper_socket_descriptor);
    std::string path = helper.string();
    std::array<char*, 2> argv{path.data(), nullptr};
    // Nothing of the user's environment reaches a program that runs with a capability.
    std::array<char*, 1> environment{nullptr};
    pid_t pid = 0;
    if (const int error = ::posix_spawn(&pid, path.c_str(), &spawn.actions, nullptr, argv.data(), environment.data())) {
        return std::unexpected(path + ": " + system_text(error));
    }
    theirs.reset();

    auto received = receive_descriptors(ours.get(), helper_time_limit);
    if (!received && received.error() == ETIMEDOUT) {
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!received) {
        if (received.error() == ETIMEDOUT) {
            return std::unexpected(path + " gave no sockets within " + std::to_string(helper_time_limit.count()) + " s");
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
            return std::unexpected(path + " ended with status " + std::to_string(WEXITSTATUS(status)));
        }
        return std::unexpected(path + ": " + system_text(received.error()));
    }
    std::vector<FileDescriptor> sockets;
    std::array<bool, 2> seen{};
    for (auto& fd : *received) {
        const auto family = raw_icmp_family(fd.get());
        if (family && !seen[static_cast<std::size_t>(*family)]) {
            seen[static_cast<std::size_t>(*family)] = true;
            sockets.push_back(std::move(fd));
        }
    }
    if (sockets.empty()) {
        return std::unexpected(path + " handed over no raw ICMP socket");
    }
    return sockets;
}

RawIcmpSupply::RawIcmpSupply(std::filesystem::path helper) : helper_(std::move(helper)) {}

std::vector<FileDescriptor>& RawIcmpSupply::stock(IcmpFamily family)
{
    return family == IcmpFamily::v4 ? v4_ : v6_;
}

void RawIcmpSupply::add(FileDescriptor socket)
{
    std::lock_guard lock(mutex_);
    keep_idle(std::move(socket));
}

void RawIcmpSupply::keep_idle(FileDescriptor socket)
{
    const auto family = raw_icmp_family(socket.get());
    if (!family) {
        return;
    }
    auto& idle = stock(*family);
    if (idle.size() < kept_per_family) {
        // An idle socket's queue only collects other programs' ICMP traffic: keep it at the minimum.
        set_receive_buffer(socket.get(), 0);
        idle.push_back(std::move(socket));
    }
}

std::optional<FileDescriptor> RawIcmpSupply::take(IcmpFamily family)
{
    std::lock_guard lock(mutex_);
    auto& idle = stock(family);
    if (idle.empty() && !helper_.empty() && !helper_failed_ && !helper_lacks_[static_cast<std::size_t>(family)]) {
        // One run at a time: echoes that start together wait for it rather than each start one.
        ++helper_runs_;
        auto handed = run_icmp_helper(helper_);
        if (!handed) {
            helper_failed_ = true;
            std::fprintf(stderr, "Vessa: no raw ICMP sockets from the helper: %s\n", handed.error().c_str());
        } else {
            for (auto& socket : *handed) {
                keep_idle(std::move(socket));
            }
            // A system without this family: asking again would start the helper for nothing.
            helper_lacks_[static_cast<std::size_t>(family)] = idle.empty();
        }
    }
    if (idle.empty()) {
        return std::nullopt;
    }
    FileDescriptor socket = std::move(idle.back());
    idle.pop_back();
    drain(socket.get());
    set_receive_buffer(socket.get(), default_receive_buffer());
    return socket;
}

std::size_t RawIcmpSupply::stocked(IcmpFamily family) const
{
    std::lock_guard lock(mutex_);
    return family == IcmpFamily::v4 ? v4_.size() : v6_.size();
}

std::size_t RawIcmpSupply::helper_runs() const
{
    std::lock_guard lock(mutex_);
    return helper_runs_;
}

namespace {

struct InstalledSupply {
    std::mutex mutex;
    std::shared_ptr<RawIcmpSupply> supply;
};

InstalledSupply& installed()
{
    static InstalledSupply slot;
    return slot;
}

} // namespace

void install_raw_icmp_supply(std::shared_ptr<RawIcmpSupply> supply)
{
    std::lock_guard lock(installed().mutex);
    installed().supply = std::move(supply);
}

std::shared_ptr<RawIcmpSupply> installed_raw_icmp_supply()
{
    std::lock_guard lock(installed().mutex);
    return installed().supply;
}

std::expected<std::shared_ptr<RawIcmpSupply>, std::string> shed_capabilities_keeping_icmp(std::filesystem::path helper)
{
    auto supply = std::make_shared<RawIcmpSupply>(std::move(helper));
    const auto held = own_capabilities();
    if (!held) {
        return std::unexpected("cannot read the process's capabilities: " + system_text(held.error()));
    }
    if (!held->any()) {
        return supply;
    }
    if (held->may_open_raw_sockets() && !unprivileged_icmp_allowed()) {
        for (const auto& [domain, protocol] : {std::pair<int, int>{AF_INET, IPPROTO_ICMP}, std::pair<int, int>{AF_INET6, IPPROTO_ICMPV6}}) {
            for (std::size_t count = 0; count < opened_at_start; ++count) {
                const int fd = ::socket(domain, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, protocol);
                if (fd < 0) {
                    break;
                }
                supply->add(FileDescriptor(fd));
            }
        }
    }
    if (auto dropped = drop_all_capabilities(); !dropped) {
        return std::unexpected("cannot give up the capabilities of the program file: " + system_text(dropped.error()));
    }
    return supply;
}

} // namespace vessa::platform
