#include "tests/lab/lab_process.hpp"

#include "tests/lab/lab_error.hpp"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vessa::lab {

namespace {

// The system tools the lab uses (ip, nft) live in sbin folders that a plain user's PATH may lack.
std::string find_program(const std::string& name)
{
    if (name.find('/') != std::string::npos) {
        return name;
    }
    std::string folders = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    folders += ":/usr/local/sbin:/usr/sbin:/sbin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) {
            end = folders.size();
        }
        std::filesystem::path candidate = std::filesystem::path(folders.substr(start, end - start)) / name;
        if (end > start && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
        start = end + 1;
    }
    return name;
}

// Everything the child needs, prepared before fork(): after it, only system calls are safe in a
// child of a multi-threaded process.
struct ChildPlan {
    int network_fd = -1;
    std::vector<std::pair<std::string, std::string>> mounts;
    std::vector<std::string> argv_storage;
    std::vector<char*> argv;
    int stdin_fd = -1;
    int stdout_fd = -1;
    int error_fd = -1; // close-on-exec pipe: the child writes a ChildFailure there when it cannot exec

    ChildPlan(const NamespaceEntry& entry, const std::vector<std::string>& args, const std::vector<BindMount>& extra_mounts)
        : network_fd(entry.network_fd), argv_storage(args)
    {
        if (args.empty()) {
            throw LabError("no program to run");
        }
        for (const auto* list : {&entry.mounts, &extra_mounts}) {
            for (const auto& mount : *list) {
                mounts.emplace_back(mount.source.string(), mount.target.string());
            }
        }
        argv_storage.front() = find_program(argv_storage.front());
        for (auto& arg : argv_storage) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
    }
};

struct ChildFailure {
    int step;
    int error;
};

constexpr std::array<const char*, 5> failure_steps = {
    "join the network namespace", "make a private mount namespace", "bind-mount a file",
    "redirect standard streams", "execute the program"};

[[noreturn]] void fail_child(int error_fd, int step)
{
    ChildFailure failure{step, errno};
    [[maybe_unused]] auto written = ::write(error_fd, &failure, sizeof failure);
    ::_exit(127);
}

[[noreturn]] void run_child(const ChildPlan& plan)
{
    if (plan.network_fd >= 0 && ::setns(plan.network_fd, CLONE_NEWNET) != 0) {
        fail_child(plan.error_fd, 0);
    }
    if (!plan.mounts.empty()) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            fail_child(plan.error_fd, 1);
        }
        for (const auto& [source, target] : plan.mounts) {
            if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
                fail_child(plan.error_fd, 2);
            }
        }
    }
    if (::dup2(plan.stdin_fd, STDIN_FILENO) < 0 || ::dup2(plan.stdout_fd, STDOUT_FILENO) < 0 ||
        ::dup2(plan.stdout_fd, STDERR_FILENO) < 0) {
        fail_child(plan.error_fd, 3);
    }
    ::execvp(plan.argv[0], plan.argv.data());
    fail_child(plan.error_fd, 4);
}

class Pipe {
public:
    Pipe()
    {
        if (::pipe2(fds_.data(), O_CLOEXEC) != 0) {
            throw_system_error("pipe");
        }
    }
    ~Pipe()
    {
        close_read();
        close_write();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    int read_end() const { return fds_[0]; }
    int write_end() const { return fds_[1]; }
    void close_read() { close_fd(fds_[0]); }
    void close_write() { close_fd(fds_[1]); }

private:
    static void close_fd(int& fd)
    {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
    std::array<int, 2> fds_{-1, -1};
};

// Starts the child and waits until it has either exec'd (the error pipe closes empty) or failed.
pid_t spawn(ChildPlan& plan, const std::string& program)
{
    Pipe errors;
    plan.error_fd = errors.write_end();
    pid_t pid = ::fork();
    if (pid < 0) {
        throw_system_error("fork");
    }
    if (pid == 0) {
        run_child(plan);
    }
    errors.close_write();
    ChildFailure failure{};
    ssize_t got = 0;
    do {
        got = ::read(errors.read_end(), &failure, sizeof failure);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof failure)) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        throw LabError("cannot run " + program + ": cannot " + failure_steps.at(static_cast<std::size_t>(failure.step)) +
            ": " + std::strerror(failure.error));
    }
    return pid;
}

int exit_code_of(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

ProgramResult run_program(const NamespaceEntry& entry, const std::vector<std::string>& argv,
    const ProgramOptions& options)
{
    // A program that exits before reading its input must not kill the test with SIGPIPE.
    static const bool sigpipe_ignored = [] { return std::signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();
    (void)sigpipe_ignored;
    ChildPlan plan(entry, argv, options.extra_mounts);
    Pipe input;
    Pipe output;
    plan.stdin_fd = input.read_end();
    plan.stdout_fd = output.write_end();
    pid_t pid = spawn(plan, argv.front());
    input.close_read();
    output.close_write();

    ProgramResult result;
    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    std::size_t written = 0;
    if (options.input.empty()) {
        input.close_write();
    } else {
        ::fcntl(input.write_end(), F_SETFL, O_NONBLOCK);
    }
    std::array<char, 8192> buffer{};
    bool output_open = true;
    while (output_open) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ::kill(pid, SIGKILL);
            result.timed_out = true;
            break;
        }
        std::array<pollfd, 2> fds{pollfd{output.read_end(), POLLIN, 0}, pollfd{input.write_end(), POLLOUT, 0}};
        nfds_t count = input.write_end() >= 0 ? 2 : 1;
        if (::poll(fds.data(), count, static_cast<int>(left.count())) < 0 && errno != EINTR) {
            ::kill(pid, SIGKILL);
            break;
        }
        if (count == 2 && fds[1].revents != 0) {
            ssize_t sent = ::write(input.write_end(), options.input.data() + written, options.input.size() - written);
            if (sent > 0) {
                written += static_cast<std::size_t>(sent);
            }
            if (sent < 0 && errno != EAGAIN && errno != EINTR) {
                written = options.input.size();
            }
            if (written == options.input.size()) {
                input.close_write();
            }
        }
        if (fds[0].revents != 0) {
            ssize_t got = ::read(output.read_end(), buffer.data(), buffer.size());
            if (got > 0) {
                result.output.append(buffer.data(), static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                output_open = false;
            }
        }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exit_code = result.timed_out ? -1 : exit_code_of(status);
    return result;
}

LabProcess::LabProcess(const NamespaceEntry& entry, const std::vector<std::string>& argv, const ProcessOptions& options)
{
    const auto& output_file = options.output_file;
    ChildPlan plan(entry, argv, options.extra_mounts);
    int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    int output = output_file.empty()
        ? ::open("/dev/null", O_WRONLY | O_CLOEXEC)
        : ::open(output_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (input < 0 || output < 0) {
        if (input >= 0) {
            ::close(input);
        }
        throw_system_error("cannot open the output of " + argv.front());
    }
    plan.stdin_fd = input;
    plan.stdout_fd = output;
    try {
        pid_ = spawn(plan, argv.front());
    } catch (...) {
        ::close(input);
        ::close(output);
        throw;
    }
    ::close(input);
    ::close(output);
}

LabProcess::~LabProcess()
{
    stop();
}

bool LabProcess::running()
{
    if (pid_ < 0) {
        return false;
    }
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exit_code_ = exit_code_of(status);
        pid_ = -1;
        return false;
    }
    return true;
}

int LabProcess::stop()
{
    if (!running()) {
        return exit_code_;
    }
    ::kill(pid_, SIGTERM);
    for (int waited = 0; waited < 100 && running(); ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (running()) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        exit_code_ = -1;
        pid_ = -1;
    }
    return exit_code_;
}

} // namespace vessa::lab
