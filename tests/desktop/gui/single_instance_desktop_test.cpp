// One instance per user: a second start hands its command line to the first and ends with 0,
// with a session bus (GApplication over D-Bus) and without one (lock and socket, which the
// instance holds in both cases). Each instance
// is a real process: this test binary started again in a helper role.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <glib.h>
#include <gtest/gtest.h>

#include "platform/base/random.hpp"
#include "desktop/app/framework.hpp"
#include "tests/support/load_allowance.hpp"
#include "tests/support/temp_dir.hpp"

extern char** environ;

namespace vessa::platform {
namespace {

std::string read_file(const std::filesystem::path& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void write_file(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path) << text;
}

// The helper role, started by the tests below as a child. Disabled, so that it is never a test of
// its own: the child runs it with --gtest_also_run_disabled_tests.
TEST(SingleInstanceHelper, DISABLED_RunInstance)
{
    const char* role = std::getenv("VESSA_TEST_ROLE");
    if (!role) {
        GTEST_SKIP() << "helper for the single-instance tests, run only by them";
    }
    const std::filesystem::path out = std::getenv("VESSA_TEST_OUT");
    const std::string name = role;
    FrameworkConfig config;
    config.application_id = std::getenv("VESSA_TEST_APP_ID");
    config.arguments = name == "primary" ? std::vector<std::string>{"vessa"}
                                         : std::vector<std::string>{"vessa", "--mini", "two words"};
    config.setup = [&](App& app) -> std::expected<void, std::string> {
        write_file(out / (name + "-setup"), "1");
        g_timeout_add_seconds(test::kPageWatchdogSeconds, [](gpointer data) -> gboolean {
            static_cast<App*>(data)->exit(9);
            return G_SOURCE_REMOVE;
        }, &app);
        return {};
    };
    config.on_second_instance = [&](App& app, const std::vector<std::string>& arguments) {
        std::string joined;
        for (const auto& argument : arguments) {
            joined += argument + "\n";
        }
        write_file(out / "handed", joined);
        app.exit(0);
    };
    const int code = run_framework(std::move(config));
    write_file(out / (name + "-code"), std::to_string(code));
}

// The helper's standard output goes to `out`/`role`-stdout.
pid_t start_helper(const std::string& role, const std::string& id, const std::filesystem::path& out, bool with_bus)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        std::string_view text(*entry);
        if (!text.starts_with("DBUS_SESSION_BUS_ADDRESS=") || with_bus) {
            environment.emplace_back(text);
        }
    }
    if (!with_bus) {
        // An address nobody listens on: GLib would otherwise try to start a bus of its own.
        environment.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/vessa-test-bus");
    }
    environment.push_back("VESSA_TEST_ROLE=" + role);
    environment.push_back("VESSA_TEST_APP_ID=" + id);
    environment.push_back("VESSA_TEST_OUT=" + out.string());
    std::vector<char*> envp;
    for (auto& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=SingleInstanceHelper.DISABLED_RunInstance";
    std::string also_disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {program.data(), filter.data(), also_disabled.data(), nullptr};
    const std::string stdout_path = (out / (role + "-stdout")).string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    EXPECT_EQ(::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int wait_exit(pid_t pid)
{
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void check_hand_over(bool with_bus)
{
    test::TempDir out;
    const std::string id = "org.vessa.InstanceTest" + std::to_string(random_u64() % 1000000000);
    const pid_t primary = start_helper("primary", id, out.path(), with_bus);
    for (unsigned attempt = 0;
         attempt < 10 * test::kPageWatchdogSeconds && !std::filesystem::exists(out.path() / "primary-setup");
         ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(std::filesystem::exists(out.path() / "primary-setup"));
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    ASSERT_NE(runtime, nullptr);
    // The lock and the socket guard the instance also beside the bus, for starts without a display.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(runtime) / (id + ".sock")));

    const pid_t second = start_helper("second", id, out.path(), with_bus);
    EXPECT_EQ(wait_exit(second), 0);
    EXPECT_EQ(read_file(out.path() / "second-code"), "0");
    EXPECT_FALSE(std::filesystem::exists(out.path() / "second-setup"));
    // Either way, the second start says where the running one is.
    EXPECT_NE(read_file(out.path() / "second-stdout").find("Vessa is already running, with its windows on the display "),
        std::string::npos);

    EXPECT_EQ(wait_exit(primary), 0);
    EXPECT_EQ(read_file(out.path() / "primary-code"), "0");
    EXPECT_EQ(read_file(out.path() / "handed"), "vessa\n--mini\ntwo words\n");
}

TEST(SingleInstance, SecondStartHandsOverThroughTheSessionBus) { check_hand_over(true); }

TEST(SingleInstance, SecondStartHandsOverWithoutSessionBus) { check_hand_over(false); }

} // namespace
} // namespace vessa::platform
