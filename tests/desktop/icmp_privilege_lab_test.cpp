// The whole program, started as an ordinary user in the lab's client where the system allows no
// ICMP datagram sockets: no thread of it holds a capability at any time it runs and it holds no
// raw socket, yet its echoes work, sent by the granted helper beside it, which keeps its raw
// sockets and gives up its capability. A program file that carries a grant of its own, or a
// set-user-ID bit, does not start at all, whatever its command line asks: it says how to remove
// the grant or the bit. Where datagram sockets are allowed, it starts no helper at all.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/json/json.hpp"
#include "platform/icmp/icmp_broker.hpp"
#include "platform/process/child_process.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/lab_test.hpp"
#include "tests/support/headless_bridge.hpp"
#include "tests/support/running_vessa.hpp"
#include "tests/support/temp_dir.hpp"

namespace vessa::desktop {
namespace {

namespace fs = std::filesystem;
using json::Json;
using namespace std::chrono_literals;

constexpr unsigned unprivileged_user = 65534;

class IcmpPrivilegeLabTest : public lab::LabTest {};

// A throwaway install as root would make it: <temp>/bin holding the program (a hard link to the
// built one, or a copy where its file gets a grant of its own) and what sits beside it.
class Install {
public:
    enum class Program { linked, copied };

    explicit Install(Program program)
    {
        EXPECT_EQ(::chmod(base_.path().c_str(), 0755), 0);
        fs::create_directory(bin());
        EXPECT_EQ(::chmod(bin().c_str(), 0755), 0);
        if (program == Program::linked) {
            fs::create_hard_link(test::vessa_program_path(), this->program());
        } else {
            fs::copy_file(test::vessa_program_path(), this->program());
        }
    }

    fs::path bin() const { return base_.path() / "bin"; }
    fs::path program() const { return bin() / "vessa"; }
    fs::path helper() const { return bin() / platform::icmp_helper_name; }

    void add_helper() { fs::copy_file(test::vessa_program_path().parent_path() / platform::icmp_helper_name, helper()); }

    // A stand-in that leaves a mark where the program starts it.
    void add_marking_helper(const fs::path& mark)
    {
        std::ofstream(helper()) << "#!/bin/sh\necho started > '" << mark.string() << "'\nexit 1\n";
        EXPECT_EQ(::chmod(helper().c_str(), 0755), 0);
    }

    static void grant_net_raw(const fs::path& file)
    {
        const auto granted = platform::run_to_end({"/usr/sbin/setcap", "cap_net_raw+ep", file.string()});
        ASSERT_TRUE(granted) << granted.error();
        ASSERT_EQ(granted->exit_code, 0) << granted->output;
    }

private:
    test::TempDir base_;
};

// A home of the unprivileged user's own.
class UserHome {
public:
    UserHome()
    {
        EXPECT_EQ(::chmod(home_.path().c_str(), 0755), 0);
        fs::create_directories(home_.path() / "runtime");
        for (const auto& entry : fs::recursive_directory_iterator(home_.path())) {
            EXPECT_EQ(::chown(entry.path().c_str(), unprivileged_user, unprivileged_user), 0);
        }
        EXPECT_EQ(::chown(home_.path().c_str(), unprivileged_user, unprivileged_user), 0);
    }
    const fs::path& path() const { return home_.path(); }

private:
    test::TempDir home_;
};

test::Launch as_unprivileged_user(const Install& install)
{
    const std::string id = std::to_string(unprivileged_user);
    return test::Launch{install.program(),
        {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--inh-caps=-all", "--"}};
}

// The lines of a /proc status file ("Uid", "CapEff", ...).
std::map<std::string, std::string> status_lines(const fs::path& file)
{
    std::map<std::string, std::string> lines;
    std::ifstream status(file);
    for (std::string line; std::getline(status, line);) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) {
            continue;
        }
        const auto value = line.find_first_not_of(" \t", colon + 1);
        lines[line.substr(0, colon)] = value == std::string::npos ? "" : line.substr(value);
    }
    return lines;
}

std::map<std::string, std::string> status_of(pid_t pid)
{
    return status_lines("/proc/" + std::to_string(pid) + "/status");
}

// Every thread of the process that holds a capability in any set, with its name and sets:
// capabilities belong to each thread, and a library's thread keeps the sets it started with.
std::vector<std::string> threads_holding_capabilities(pid_t pid)
{
    std::vector<std::string> holding;
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        const auto lines = status_lines(task.path() / "status");
        std::string sets;
        for (const char* set : {"CapEff", "CapPrm", "CapInh", "CapAmb"}) {
            const auto found = lines.find(set);
            if (found != lines.end() && found->second != "0000000000000000") {
                sets += std::string(" ") + set + " " + found->second;
            }
        }
        if (!sets.empty()) {
            const auto name = lines.find("Name");
            holding.push_back(task.path().filename().string() + " (" + (name == lines.end() ? "?" : name->second) + ")"
                + sets);
        }
    }
    return holding;
}

// Waits until the process runs `program` (setpriv has executed it), looking every millisecond so
// that the caller sees the program right after its start; for up to 30 s, which only a program
// that never starts reaches.
bool runs_program(pid_t pid, const fs::path& program)
{
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code error;
        if (fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error) == program) {
            return true;
        }
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

// The children of the process (the helper it started).
std::vector<pid_t> children_of(pid_t pid)
{
    std::vector<pid_t> children;
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream file(task.path() / "children");
        for (pid_t child = 0; file >> child;) {
            children.push_back(child);
        }
    }
    return children;
}

// The socket inodes in one of the process's /proc/<pid>/net tables (raw, icmp).
std::set<std::string> table_inodes(pid_t pid, const std::string& table)
{
    std::set<std::string> inodes;
    for (const char* suffix : {"", "6"}) {
        std::ifstream file("/proc/" + std::to_string(pid) + "/net/" + table + suffix);
        std::string line;
        std::getline(file, line);
        while (std::getline(file, line)) {
            std::istringstream fields(line);
            std::string field;
            for (int index = 0; index < 10 && fields >> field; ++index) {
            }
            inodes.insert(field);
        }
    }
    return inodes;
}

// How many of the process's descriptors are sockets listed in `table`.
std::size_t sockets_in(pid_t pid, const std::string& table)
{
    const auto listed = table_inodes(pid, table);
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        std::error_code error;
        const std::string target = fs::read_symlink(entry.path(), error).string();
        if (target.starts_with("socket:[") && listed.contains(target.substr(8, target.size() - 9))) {
            ++count;
        }
    }
    return count;
}

// The program is up with no capability in any set of any thread; its ping mode and a manual ping
// to a lab host answer with ICMP echoes, and still no thread holds a capability afterwards.
void expect_echoes_without_capabilities(test::RunningVessa& vessa, const fs::path& program)
{
    ASSERT_TRUE(runs_program(vessa.pid(), program));
    EXPECT_EQ(threads_holding_capabilities(vessa.pid()), std::vector<std::string>{}) << "right after the start";
    const auto address = vessa.wait_for_address(90s);
    ASSERT_TRUE(address.has_value()) << "the program printed no address";
    const auto status = status_of(vessa.pid());
    EXPECT_EQ(status.at("Uid").substr(0, status.at("Uid").find('\t')), std::to_string(unprivileged_user));

    test::HeadlessBridge bridge(address->first, address->second);
    EXPECT_EQ(bridge.call("get_ping_mode")["value"], "icmp");
    int handler = 0;
    for (const char* event : {"tools:ping-progress", "tools:ping-finished"}) {
        EXPECT_EQ(bridge.call("plugin:event|listen", {{"event", event}, {"handler", ++handler}})["ok"], true);
    }
    const Json started = bridge.call("tools_ping_start", {{"host", "1.1.1.1"}, {"count", 2}, {"intervalMs", 0}});
    ASSERT_EQ(started["ok"], true) << started.dump();
    for (int sequence = 1; sequence <= 2; ++sequence) {
        const auto progress = bridge.next_event("tools:ping-progress");
        ASSERT_TRUE(progress.has_value());
        const Json& probe = (*progress)["payload"]["probe"];
        EXPECT_EQ(probe["method"], "icmp") << probe.dump();
        EXPECT_TRUE(probe["latencyMs"].is_number()) << probe.dump();
        EXPECT_EQ(probe["from"], "1.1.1.1") << probe.dump();
    }
    ASSERT_TRUE(bridge.next_event("tools:ping-finished").has_value());
    // A size too small for the helper's mark is measured too: through the helper, with the quick
    // echo the manual ping takes when its own cannot be sent.
    const Json small = bridge.call("tools_ping_start",
        {{"host", "1.1.1.1"}, {"count", 1}, {"intervalMs", 0}, {"options", {{"size", 0}}}});
    ASSERT_EQ(small["ok"], true) << small.dump();
    const auto small_progress = bridge.next_event("tools:ping-progress");
    ASSERT_TRUE(small_progress.has_value());
    const Json& small_probe = (*small_progress)["payload"]["probe"];
    EXPECT_EQ(small_probe["method"], "icmp") << small_probe.dump();
    EXPECT_TRUE(small_probe["latencyMs"].is_number()) << small_probe.dump();
    EXPECT_TRUE(!small_probe.contains("error") || small_probe["error"].is_null()) << small_probe.dump();
    ASSERT_TRUE(bridge.next_event("tools:ping-finished").has_value());
    // Still nothing after the echoes, in any thread: no helper's right ever reached this process.
    EXPECT_EQ(threads_holding_capabilities(vessa.pid()), std::vector<std::string>{}) << "after the echoes";
}

// The command lines a start that may not run is refused with, whatever they ask.
const std::vector<std::vector<std::string>> refused_command_lines{{}, {"--version"}, {"--help"}, {"--bogus"}};

// Starts `program` as the unprivileged user with `arguments`, for at most 30 s.
std::expected<platform::Finished, std::string> run_unprivileged_to_end(const fs::path& program,
    const std::vector<std::string>& arguments)
{
    const std::string id = std::to_string(unprivileged_user);
    std::vector<std::string> argv{"/usr/bin/timeout", "30", "/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id,
        "--clear-groups", "--inh-caps=-all", "--", program.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return platform::run_to_end(argv);
}

lab::Topology client_without_datagram_icmp()
{
    auto topology = lab::home_topology();
    topology.node("client").ping_group_range.reset();
    return topology;
}

// Runs the installed program as the unprivileged user in the lab's client, checks its echoes and
// capability sets, then `check` with its process id, and ends it.
template <class Check>
void run_unprivileged(lab::LabNetwork& network, const Install& install, const UserHome& home, Check check)
{
    network.run_in("client", [&] {
        test::RunningVessa vessa(home.path(), {}, test::Display::headless, as_unprivileged_user(install));
        expect_echoes_without_capabilities(vessa, install.program());
        check(vessa.pid());
        vessa.terminate();
        EXPECT_TRUE(vessa.wait_for_exit(30s).has_value());
    });
}

TEST_F(IcmpPrivilegeLabTest, AGrantedHelperSendsTheEchoesAndTheProgramHoldsNoCapabilityNorSocket)
{
    lab::LabNetwork network(client_without_datagram_icmp());
    Install install(Install::Program::linked);
    install.add_helper();
    Install::grant_net_raw(install.helper());
    UserHome home;
    run_unprivileged(network, install, home, [](pid_t pid) {
        // The echoes went through the helper: the program has no raw socket, the helper its two,
        // and no capability left in any thread.
        EXPECT_EQ(sockets_in(pid, "raw"), 0U);
        const auto children = children_of(pid);
        ASSERT_EQ(children.size(), 1U);
        EXPECT_EQ(sockets_in(children[0], "raw"), 2U);
        EXPECT_EQ(threads_holding_capabilities(children[0]), std::vector<std::string>{});
        const auto helper = status_of(children[0]);
        EXPECT_EQ(helper.at("Uid").substr(0, helper.at("Uid").find('\t')), std::to_string(unprivileged_user));
    });
}

// Threads that libraries start before main() keep the capabilities the file grants, whatever the
// main thread gives up; so the program does not run on such a start, and says how to mend it.
TEST_F(IcmpPrivilegeLabTest, AGrantOnTheProgramFileEndsTheStartWithHowToRemoveIt)
{
    lab::LabNetwork network(client_without_datagram_icmp());
    Install install(Install::Program::copied);
    install.add_helper();
    Install::grant_net_raw(install.program());
    UserHome home;
    network.run_in("client", [&] {
        test::RunningVessa vessa(home.path(), {}, test::Display::headless, as_unprivileged_user(install));
        const auto code = vessa.wait_for_exit(30s);
        if (!code) {
            ADD_FAILURE() << "the program runs on; threads holding capabilities: "
                          << ::testing::PrintToString(threads_holding_capabilities(vessa.pid()));
            return;
        }
        EXPECT_EQ(*code, 101);
    });
    // The refusal comes before the command line is read: no usage, no version, no option error.
    for (const auto& arguments : refused_command_lines) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        const auto ended = run_unprivileged_to_end(install.program(), arguments);
        ASSERT_TRUE(ended) << ended.error();
        EXPECT_EQ(ended->exit_code, 101) << ended->output;
        EXPECT_NE(ended->output.find("its program file " + install.program().string() + " is granted CAP_NET_RAW"),
            std::string::npos) << ended->output;
        EXPECT_NE(ended->output.find("sudo setcap -r " + install.program().string()), std::string::npos)
            << ended->output;
        EXPECT_NE(ended->output.find(install.helper().string()), std::string::npos) << ended->output;
    }
}

// A set-user-ID root file runs as root for whoever starts it, with every capability: the program
// refuses such a start as it refuses a granted one, and says how to remove the bit.
TEST_F(IcmpPrivilegeLabTest, ASetUserIdProgramFileEndsTheStartWithHowToRemoveTheBit)
{
    Install install(Install::Program::copied);
    install.add_helper();
    ASSERT_EQ(::chmod(install.program().c_str(), 04755), 0);
    for (const auto& arguments : refused_command_lines) {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        const auto ended = run_unprivileged_to_end(install.program(), arguments);
        ASSERT_TRUE(ended) << ended.error();
        EXPECT_EQ(ended->exit_code, 101) << ended->output;
        EXPECT_NE(ended->output.find("its program file " + install.program().string() + " is set-user-ID, so it runs as "
                                     "user 0 for user " + std::to_string(unprivileged_user) + "."),
            std::string::npos) << ended->output;
        EXPECT_NE(ended->output.find("sudo chmod u-s,g-s " + install.program().string()), std::string::npos)
            << ended->output;
        EXPECT_NE(ended->output.find(install.helper().string()), std::string::npos) << ended->output;
    }
}

TEST_F(IcmpPrivilegeLabTest, WhereDatagramSocketsAreAllowedNoHelperStarts)
{
    lab::LabNetwork network;
    Install install(Install::Program::linked);
    UserHome home;
    const auto mark = home.path() / "helper-started";
    install.add_marking_helper(mark);
    run_unprivileged(network, install, home, [](pid_t pid) {
        EXPECT_EQ(sockets_in(pid, "raw"), 0U);
        EXPECT_GE(sockets_in(pid, "icmp"), 1U);
    });
    EXPECT_FALSE(fs::exists(mark)) << "the program started its helper";
}

} // namespace
} // namespace vessa::desktop
