// The whole program, started as a user would start it on a machine without a display, driven
// through its headless WebSocket bridge: start-up, setup, the dispatcher and quitting.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/json/json.hpp"
#include "tests/support/temp_dir.hpp"

namespace vessa::desktop {
namespace {

namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
using json::Json;
using namespace std::chrono_literals;

std::filesystem::path program_path()
{
    // The test binary lives in <build>/tests/, the program in <build>/desktop/.
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "desktop" / "vessa";
}

// One running copy of the program with its own folders and its standard output on a pipe.
class RunningVessa {
public:
    RunningVessa(const std::filesystem::path& home, std::vector<std::string> arguments)
    {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        output_ = fds[0];
        std::vector<std::string> environment{"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
            "XDG_CACHE_HOME=" + (home / "cache").string(), "XDG_DATA_HOME=" + (home / "data").string(),
            "XDG_RUNTIME_DIR=" + (home / "runtime").string(), "VESSA_HEADLESS=1", "PATH=/usr/bin:/bin",
            "ASAN_OPTIONS=detect_leaks=0"};
        std::filesystem::create_directories(home / "runtime");
        std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
        arguments.insert(arguments.begin(), program_path().string());
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
    }
    ~RunningVessa()
    {
        if (!exit_code_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(output_);
    }

    // The port and token of the address line ("... http://127.0.0.1:<port>/?token=<token>"),
    // within `limit`.
    std::optional<std::pair<std::string, std::string>> wait_for_address(std::chrono::seconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            for (auto end = buffered_.find('\n'); end != std::string::npos; end = buffered_.find('\n')) {
                line_ = buffered_.substr(0, end);
                buffered_.erase(0, end + 1);
                const std::string prefix = "http://127.0.0.1:";
                const auto at = line_.find(prefix);
                const auto token_at = line_.find("/?token=");
                if (at != std::string::npos && token_at != std::string::npos && token_at > at) {
                    const auto port_start = at + prefix.size();
                    return std::pair{line_.substr(port_start, token_at - port_start), line_.substr(token_at + 8)};
                }
            }
            pollfd ready{output_, POLLIN, 0};
            if (::poll(&ready, 1, 200) > 0) {
                char chunk[1024];
                const ssize_t n = ::read(output_, chunk, sizeof chunk);
                if (n <= 0) {
                    return std::nullopt;
                }
                buffered_.append(chunk, static_cast<std::size_t>(n));
            }
        }
        return std::nullopt;
    }

    std::optional<int> wait_for_exit(std::chrono::seconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return exit_code_;
            }
            std::this_thread::sleep_for(50ms);
        }
        return std::nullopt;
    }

private:
    pid_t pid_ = 0;
    int output_ = -1;
    std::string buffered_;
    std::string line_;
    std::optional<int> exit_code_;
};

class Bridge {
public:
    Bridge(const std::string& port, const std::string& token)
    {
        asio::ip::tcp::resolver resolver(io_);
        asio::connect(socket_.next_layer(), resolver.resolve("127.0.0.1", port));
        socket_.handshake("127.0.0.1:" + port, "/__vessa__/socket?label=main&token=" + token);
    }

    // Sends one call and returns its reply message.
    Json call(const std::string& command, Json arguments = Json::object())
    {
        const auto id = ++last_id_;
        Json message = {{"id", id}, {"cmd", command}, {"args", std::move(arguments)}};
        socket_.write(asio::buffer(json::compact(message)));
        for (;;) {
            boost::beast::flat_buffer buffer;
            socket_.read(buffer);
            Json reply = Json::parse(boost::beast::buffers_to_string(buffer.data()));
            if (reply.value("kind", "") == "reply" && reply["id"] == id) {
                return reply;
            }
        }
    }

private:
    asio::io_context io_;
    websocket::stream<asio::ip::tcp::socket> socket_{io_};
    std::uint64_t last_id_ = 0;
};

TEST(StartupDesktopTest, HeadlessProgramAnswersThroughItsBridgeAndQuitsWithZero)
{
    ASSERT_TRUE(std::filesystem::exists(program_path())) << program_path();
    vessa::test::TempDir home;
    RunningVessa vessa(home.path(), {});
    const auto address = vessa.wait_for_address(60s);
    ASSERT_TRUE(address.has_value()) << "the program printed no address";
    Bridge bridge(address->first, address->second);

    EXPECT_EQ(bridge.call("get_ping_mode")["value"], "tcp-fallback");
    const auto spaced = bridge.call("get_ping_mode ");
    EXPECT_EQ(spaced["ok"], false);
    EXPECT_EQ(spaced["error"], "Command get_ping_mode  not found");
    EXPECT_EQ(bridge.call("Quit_App")["error"], "Command Quit_App not found");
    EXPECT_EQ(bridge.call("tool_subnet_split", {{"input", "10.0.0.0/8"}, {"newPrefix", -1}})["error"],
        "invalid args `newPrefix` for command `tool_subnet_split`: invalid value: integer `-1`, expected an 8-bit "
        "unsigned integer");
    EXPECT_EQ(bridge.call("tool_subnet_calc", Json::array())["error"],
        "invalid args `input` for command `tool_subnet_calc`: command tool_subnet_calc missing required key input");
    EXPECT_EQ(bridge.call("plugin:process|exit")["error"], "Command plugin:process|exit not allowed by ACL");
    const auto settings = bridge.call("get_settings", {{"unused", true}});
    EXPECT_EQ(settings["ok"], true);
    EXPECT_EQ(settings["value"]["speedTestBytes"], 25000000);
    EXPECT_TRUE(std::filesystem::exists(home.path() / "config" / "com.tavrin.vessa" / "history.sqlite"));

    // A second start hands its command line over and ends at once.
    RunningVessa second(home.path(), {"--Mini"});
    EXPECT_EQ(second.wait_for_exit(30s), 0);

    EXPECT_EQ(bridge.call("quit_app")["value"], nullptr);
    EXPECT_EQ(vessa.wait_for_exit(30s), 0);
}

} // namespace
} // namespace vessa::desktop
