#include "desktop/app/local_instance.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/base/file_descriptor.hpp"

namespace vessa::platform {

namespace {

std::string system_error(std::string_view what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

void put_u32(std::string& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

std::optional<std::uint32_t> take_u32(std::string_view& in)
{
    if (in.size() < 4) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (int index = 0; index < 4; ++index) {
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[index])) << (8 * index);
    }
    in.remove_prefix(4);
    return value;
}

std::optional<sockaddr_un> socket_address(const std::filesystem::path& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (text.size() >= sizeof(address.sun_path)) {
        return std::nullopt;
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

// Waits until `fd` is ready for `events` or `timeout_ms` passes.
bool wait_ready(int fd, short events, int timeout_ms)
{
    pollfd entry{fd, events, 0};
    int result = 0;
    do {
        result = ::poll(&entry, 1, timeout_ms);
    } while (result < 0 && errno == EINTR);
    return result > 0;
}

bool write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        if (!wait_ready(fd, POLLOUT, 5000)) {
            return false;
        }
        const ssize_t written = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (written < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// After the confirmation the instance writes its answer and closes; one that predates answers
// just closes.
std::string read_answer(int fd)
{
    std::string answer;
    char buffer[512];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (answer.size() < kMaxHandOverAnswerBytes) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !wait_ready(fd, POLLIN, static_cast<int>(left.count()))) {
            break;
        }
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    return printable_answer(answer);
}

// Hands `arguments` to the instance listening at `path`, retrying while it is still starting;
// returns what the instance answered.
std::expected<std::string, std::string> hand_over(const std::filesystem::path& path, const std::vector<std::string>& arguments)
{
    auto address = socket_address(path);
    if (!address) {
        return std::unexpected("socket path too long: " + path.string());
    }
    const std::string message = encode_hand_over(arguments);
    std::string last_error;
    for (int attempt = 0; attempt < 50; ++attempt) {
        FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (fd.get() < 0) {
            return std::unexpected(system_error("socket"));
        }
        if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0) {
            last_error = system_error("connect " + path.string());
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        if (!write_all(fd.get(), message)) {
            return std::unexpected(system_error("send"));
        }
        char answer = 0;
        if (!wait_ready(fd.get(), POLLIN, 5000) || ::recv(fd.get(), &answer, 1, 0) != 1 || answer != 'k') {
            return std::unexpected("the running instance did not confirm the hand-over");
        }
        return read_answer(fd.get());
    }
    return std::unexpected(last_error);
}

} // namespace

std::string encode_hand_over(const std::vector<std::string>& arguments)
{
    std::string out;
    put_u32(out, static_cast<std::uint32_t>(arguments.size()));
    for (const auto& argument : arguments) {
        put_u32(out, static_cast<std::uint32_t>(argument.size()));
        out += argument;
    }
    return out;
}

void print_running_answer(std::string_view answer)
{
    const std::string line = answer.empty() ? std::string("Vessa is already running.") : printable_answer(answer);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string printable_answer(std::string_view answer)
{
    std::string line;
    for (const char c : answer.substr(0, kMaxHandOverAnswerBytes)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            line.push_back(c);
        }
    }
    return line;
}

std::optional<std::vector<std::string>> decode_hand_over(std::string_view bytes)
{
    if (bytes.size() > kMaxHandOverBytes) {
        return std::nullopt;
    }
    auto count = take_u32(bytes);
    if (!count || *count > bytes.size() / 4) {
        return std::nullopt;
    }
    std::vector<std::string> arguments;
    arguments.reserve(*count);
    for (std::uint32_t index = 0; index < *count; ++index) {
        auto length = take_u32(bytes);
        if (!length || *length > bytes.size()) {
            return std::nullopt;
        }
        arguments.emplace_back(bytes.substr(0, *length));
        bytes.remove_prefix(*length);
    }
    if (!bytes.empty()) {
        return std::nullopt;
    }
    return arguments;
}

std::expected<std::filesystem::path, std::string> LocalInstanceGuard::runtime_folder()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
        struct stat info {};
        if (::stat(runtime, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid()) {
            return std::filesystem::path(runtime);
        }
    }
    // Without a runtime folder of our own: a private folder in /tmp that must be ours and closed
    // to others, or another user could plant the socket.
    std::filesystem::path folder = "/tmp/vessa-" + std::to_string(::getuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::unexpected(system_error("mkdir " + folder.string()));
    }
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
        (info.st_mode & 0077) != 0) {
        return std::unexpected(folder.string() + " is not a private folder of this user");
    }
    return folder;
}

std::expected<InstanceClaim, std::string> LocalInstanceGuard::acquire(
    std::string_view application_id, const std::vector<std::string>& arguments)
{
    auto folder = runtime_folder();
    if (!folder) {
        return std::unexpected(folder.error());
    }
    const std::filesystem::path lock_path = *folder / (std::string(application_id) + ".lock");
    const std::filesystem::path socket_path = *folder / (std::string(application_id) + ".sock");

    FileDescriptor lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (lock.get() < 0) {
        return std::unexpected(system_error("open " + lock_path.string()));
    }
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) {
            return std::unexpected(system_error("lock " + lock_path.string()));
        }
        auto handed = hand_over(socket_path, arguments);
        if (!handed) {
            return std::unexpected(handed.error());
        }
        return InstanceClaim{nullptr, std::move(*handed)};
    }

    auto address = socket_address(socket_path);
    if (!address) {
        return std::unexpected("socket path too long: " + socket_path.string());
    }
    // A socket left by a crashed instance: we hold the lock, so nobody listens on it.
    ::unlink(socket_path.c_str());
    FileDescriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (listener.get() < 0) {
        return std::unexpected(system_error("socket"));
    }
    const mode_t previous = ::umask(0177);
    const int bound = ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address));
    ::umask(previous);
    if (bound != 0) {
        return std::unexpected(system_error("bind " + socket_path.string()));
    }
    if (::listen(listener.get(), 8) != 0) {
        return std::unexpected(system_error("listen"));
    }
    return InstanceClaim{
        std::unique_ptr<LocalInstanceGuard>(new LocalInstanceGuard(lock.release(), listener.release(), socket_path)), {}};
}

LocalInstanceGuard::LocalInstanceGuard(int lock_fd, int listen_fd, std::filesystem::path socket_path)
    : lock_fd_(lock_fd), listen_fd_(listen_fd), socket_path_(std::move(socket_path))
{
}

LocalInstanceGuard::~LocalInstanceGuard()
{
    ::unlink(socket_path_.c_str());
    ::close(listen_fd_);
    ::close(lock_fd_);
}

std::optional<std::vector<std::string>> LocalInstanceGuard::accept_hand_over(std::string_view answer)
{
    FileDescriptor connection(::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (connection.get() < 0) {
        return std::nullopt;
    }
    ucred peer{};
    socklen_t peer_size = sizeof(peer);
    if (::getsockopt(connection.get(), SOL_SOCKET, SO_PEERCRED, &peer, &peer_size) != 0 || peer.uid != ::getuid()) {
        return std::nullopt;
    }
    std::string bytes;
    std::optional<std::vector<std::string>> arguments;
    char buffer[4096];
    while (!arguments && bytes.size() <= kMaxHandOverBytes) {
        if (!wait_ready(connection.get(), POLLIN, 2000)) {
            return std::nullopt;
        }
        const ssize_t got = ::recv(connection.get(), buffer, sizeof(buffer), 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (got <= 0) {
            return std::nullopt;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
        arguments = decode_hand_over(bytes);
    }
    if (!arguments) {
        return std::nullopt;
    }
    write_all(connection.get(), "k" + std::string(answer.substr(0, kMaxHandOverAnswerBytes)));
    return arguments;
}

} // namespace vessa::platform
