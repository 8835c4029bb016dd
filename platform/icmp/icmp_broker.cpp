#include "platform/icmp/icmp_broker.hpp"

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <system_error>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vessa::platform {

namespace {

// The helper opens two sockets and says so; on a loaded machine its start may still take a while.
constexpr auto helper_start_limit = std::chrono::seconds(5);
// Once the program's end closes, the helper ends at once; it gets this long before it is killed.
constexpr auto helper_end_limit = std::chrono::seconds(2);
// The descriptor on which the helper expects the program's socket.
constexpr int helper_socket_descriptor = 3;
// How long a request waits for room when the helper is slow to read.
constexpr int request_send_limit_ms = 500;

std::string broker_system_text(int error)
{
    return std::generic_category().message(error);
}

// The system's default TTL or hop limit, as the helper's sockets (in the same network namespace)
// would use it; 64 when the file cannot be read.
std::uint8_t system_default_ttl(const char* path)
{
    std::ifstream file(path);
    int value = 0;
    if (!(file >> value) || value < 1 || value > 255) {
        return 64;
    }
    return static_cast<std::uint8_t>(value);
}

struct SpawnActions {
    posix_spawn_file_actions_t actions;
    SpawnActions() { posix_spawn_file_actions_init(&actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
};

// Waits for `pid` to end, at most `limit`, then kills it; answers its wait status.
int reap_helper(pid_t pid, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid || (ended < 0 && errno != EINTR)) {
            return status;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace

// The program's end of one running helper: the socket pair, the helper's process, and the
// thread that hands each answer to the channel whose tag it carries.
class IcmpBrokerConnection {
public:
    IcmpBrokerConnection(FileDescriptor socket, pid_t helper, std::uint32_t families)
        : socket_(std::move(socket))
        , helper_(helper)
        , families_(families)
        , default_ttl_{system_default_ttl("/proc/sys/net/ipv4/ip_default_ttl"),
              system_default_ttl("/proc/sys/net/ipv6/conf/default/hop_limit")}
    {
        router_ = std::thread([this] { route(); });
    }
    IcmpBrokerConnection(const IcmpBrokerConnection&) = delete;
    IcmpBrokerConnection& operator=(const IcmpBrokerConnection&) = delete;

    ~IcmpBrokerConnection()
    {
        // The helper reads the end of its requests and ends; the router reads the end of answers.
        ::shutdown(socket_.get(), SHUT_RDWR);
        router_.join();
        reap_helper(helper_, helper_end_limit);
    }

    bool has(IcmpFamily family) const
    {
        return (families_ & (family == IcmpFamily::v4 ? broker::ready_v4 : broker::ready_v6)) != 0;
    }
    bool ended() const { return ended_.load(); }
    pid_t helper() const { return helper_; }
    std::uint8_t default_ttl(IcmpFamily family) const { return default_ttl_[family == IcmpFamily::v4 ? 0 : 1]; }

    static std::expected<std::unique_ptr<IcmpBrokerChannel>, int> open_channel(
        const std::shared_ptr<IcmpBrokerConnection>& self)
    {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair) != 0) {
            return std::unexpected(errno);
        }
        FileDescriptor reading(pair[0]);
        FileDescriptor writing(pair[1]);
        std::uint32_t tag = 0;
        {
            std::lock_guard lock(self->routes_mutex_);
            // Tag 0 stays for refusals of requests too garbled to read one from.
            do {
                tag = self->next_tag_++;
            } while (tag == 0 || self->routes_.contains(tag));
            self->routes_.emplace(tag, std::move(writing));
        }
        return std::make_unique<IcmpBrokerChannel>(self, tag, std::move(reading));
    }

    std::expected<void, int> send(const broker::EchoRequest& request)
    {
        if (ended_.load()) {
            return std::unexpected(EPIPE);
        }
        const auto bytes = broker::encode_request(request);
        for (;;) {
            // One record per request: requests of many threads never mix.
            if (::send(socket_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) >= 0) {
                return {};
            }
            if (errno != EINTR) {
                return std::unexpected(errno);
            }
        }
    }

    void forget(std::uint32_t tag)
    {
        std::lock_guard lock(routes_mutex_);
        routes_.erase(tag);
    }

    void enlarge_queue(std::uint32_t tag, int bytes)
    {
        std::lock_guard lock(routes_mutex_);
        if (const auto found = routes_.find(tag); found != routes_.end()) {
            ::setsockopt(found->second.get(), SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
        }
    }

private:
    void route()
    {
        std::array<std::byte, broker::answer_size + 1> buffer{};
        for (;;) {
            const ssize_t length = ::recv(socket_.get(), buffer.data(), buffer.size(), 0);
            if (length < 0 && errno == EINTR) {
                continue;
            }
            if (length <= 0) {
                break;
            }
            const auto answer = broker::decode_answer(std::span(buffer).first(static_cast<std::size_t>(length)));
            if (!answer || answer->kind == broker::AnswerKind::ready) {
                continue;
            }
            std::lock_guard lock(routes_mutex_);
            if (const auto found = routes_.find(answer->tag); found != routes_.end()) {
                // A channel that reads too slowly loses answers, as a full socket loses packets.
                ::send(found->second.get(), buffer.data(), static_cast<std::size_t>(length), MSG_DONTWAIT | MSG_NOSIGNAL);
            }
        }
        ended_.store(true);
    }

    FileDescriptor socket_;
    pid_t helper_;
    std::uint32_t families_;
    std::array<std::uint8_t, 2> default_ttl_;
    std::atomic<bool> ended_{false};
    std::mutex routes_mutex_;
    std::map<std::uint32_t, FileDescriptor> routes_;
    std::uint32_t next_tag_ = 1;
    std::thread router_;
};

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

std::expected<std::shared_ptr<IcmpBrokerConnection>, std::string> start_icmp_helper(const std::filesystem::path& helper)
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        return std::unexpected(broker_system_text(errno));
    }
    FileDescriptor ours(pair[0]);
    FileDescriptor theirs(pair[1]);
    if (theirs.get() == helper_socket_descriptor) {
        // dup2 onto itself would leave close-on-exec set, and the helper would get nothing.
        theirs.reset(::fcntl(pair[1], F_DUPFD_CLOEXEC, helper_socket_descriptor + 1));
        if (!theirs.valid()) {
            return std::unexpected(broker_system_text(errno));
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
        return std::unexpected(path + ": " + broker_system_text(error));
    }
    theirs.reset();

    // The helper's first word says which sockets it has; anything else is a helper that failed.
    pollfd entry{ours.get(), POLLIN, 0};
    int waited = 0;
    do {
        waited = ::poll(&entry, 1, static_cast<int>(std::chrono::milliseconds(helper_start_limit).count()));
    } while (waited < 0 && errno == EINTR);
    std::array<std::byte, broker::answer_size + 1> buffer{};
    std::optional<broker::Answer> ready;
    if (waited > 0) {
        const ssize_t length = ::recv(ours.get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (length > 0) {
            ready = broker::decode_answer(std::span(buffer).first(static_cast<std::size_t>(length)));
        }
    }
    if (!ready || ready->kind != broker::AnswerKind::ready || ready->value == 0) {
        ours.reset();
        const int status = reap_helper(pid, waited == 0 ? std::chrono::milliseconds(0) : std::chrono::milliseconds(helper_end_limit));
        if (waited == 0) {
            return std::unexpected(path + " did not answer within " + std::to_string(helper_start_limit.count()) + " s");
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
            return std::unexpected(path + " ended with status " + std::to_string(WEXITSTATUS(status)));
        }
        return std::unexpected(path + " did not say it was ready");
    }
    const timeval limit{0, request_send_limit_ms * 1000};
    ::setsockopt(ours.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    return std::make_shared<IcmpBrokerConnection>(std::move(ours), pid, ready->value);
}

IcmpBrokerChannel::IcmpBrokerChannel(std::shared_ptr<IcmpBrokerConnection> connection, std::uint32_t tag,
    FileDescriptor answers)
    : connection_(std::move(connection))
    , tag_(tag)
    , answers_(std::move(answers))
{
}

IcmpBrokerChannel::~IcmpBrokerChannel()
{
    connection_->forget(tag_);
}

std::uint8_t IcmpBrokerChannel::default_ttl(IcmpFamily family) const
{
    return connection_->default_ttl(family);
}

std::expected<void, int> IcmpBrokerChannel::send(broker::EchoRequest request)
{
    request.tag = tag_;
    return connection_->send(request);
}

std::optional<broker::Answer> IcmpBrokerChannel::receive()
{
    std::array<std::byte, broker::answer_size + 1> buffer{};
    for (;;) {
        const ssize_t length = ::recv(answers_.get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (length < 0 && errno == EINTR) {
            continue;
        }
        if (length <= 0) {
            return std::nullopt;
        }
        if (auto answer = broker::decode_answer(std::span(buffer).first(static_cast<std::size_t>(length)))) {
            return answer;
        }
    }
}

void IcmpBrokerChannel::enlarge_queue(int bytes)
{
    connection_->enlarge_queue(tag_, bytes);
    ::setsockopt(answers_.get(), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

IcmpBroker::IcmpBroker(std::filesystem::path helper) : helper_(std::move(helper)) {}

IcmpBroker::~IcmpBroker() = default;

std::expected<std::unique_ptr<IcmpBrokerChannel>, int> IcmpBroker::open_channel(IcmpFamily family)
{
    std::shared_ptr<IcmpBrokerConnection> connection;
    {
        // One start at a time: echoes that begin together wait for it rather than each start one.
        std::lock_guard lock(mutex_);
        if (!connection_ && !failed_ && !helper_.empty()) {
            ++runs_;
            auto started = start_icmp_helper(helper_);
            if (!started) {
                failed_ = true;
                std::fprintf(stderr, "Vessa: the ICMP helper is not available: %s\n", started.error().c_str());
            } else {
                connection_ = std::move(*started);
            }
        }
        connection = connection_;
    }
    if (!connection || connection->ended()) {
        return std::unexpected(EPERM);
    }
    if (!connection->has(family)) {
        return std::unexpected(EAFNOSUPPORT);
    }
    return IcmpBrokerConnection::open_channel(connection);
}

std::size_t IcmpBroker::helper_runs() const
{
    std::lock_guard lock(mutex_);
    return runs_;
}

std::optional<pid_t> IcmpBroker::helper_process() const
{
    std::lock_guard lock(mutex_);
    if (!connection_ || connection_->ended()) {
        return std::nullopt;
    }
    return connection_->helper();
}

namespace {

struct InstalledBroker {
    std::mutex mutex;
    std::shared_ptr<IcmpBroker> broker;
};

InstalledBroker& installed_broker_slot()
{
    static InstalledBroker slot;
    return slot;
}

} // namespace

void install_icmp_broker(std::shared_ptr<IcmpBroker> broker)
{
    std::lock_guard lock(installed_broker_slot().mutex);
    installed_broker_slot().broker = std::move(broker);
}

std::shared_ptr<IcmpBroker> installed_icmp_broker()
{
    std::lock_guard lock(installed_broker_slot().mutex);
    return installed_broker_slot().broker;
}

} // namespace vessa::platform
