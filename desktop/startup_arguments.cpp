#include "desktop/startup_arguments.hpp"

#include <algorithm>
#include <charconv>

namespace vessa::desktop {

namespace {

constexpr std::string_view kWaitPid = "--wait-pid=";

std::optional<std::uint32_t> parse_pid(std::string_view text)
{
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::uint32_t pid = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
    if (error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return pid;
}

} // namespace

std::optional<std::uint32_t> find_wait_pid(std::span<const std::string> arguments)
{
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (!argument.starts_with(kWaitPid)) {
            continue;
        }
        if (const auto pid = parse_pid(argument.substr(kWaitPid.size()))) {
            return pid;
        }
    }
    return std::nullopt;
}

bool has_mini_flag(std::span<const std::string> arguments)
{
    return std::any_of(arguments.begin(), arguments.end(), [](const std::string& a) { return a == "--mini"; });
}

CommandLineRequest read_command_line(std::span<const std::string> arguments)
{
    using Kind = CommandLineRequest::Kind;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A "--wait-pid=" whose id does not parse is passed over, as the wait itself does: the
        // program starts such a copy of itself and nothing is gained by refusing it.
        if (argument == "--mini" || argument.starts_with(kWaitPid)) {
            continue;
        }
        if (argument == "-h" || argument == "--help") {
            return {Kind::help, {}};
        }
        if (argument == "--version") {
            return {Kind::version, {}};
        }
        return {Kind::unknown, argument};
    }
    return {Kind::run, {}};
}

std::string usage_text()
{
    return "Usage: vessa [--mini] [--wait-pid=PID]\n"
           "       vessa --help | --version\n"
           "\n"
           "Vessa watches your connection to the router, the internet and the services you use, and\n"
           "helps find out what is wrong with it. One Vessa runs per user: a second start hands its\n"
           "options to the running one and ends. Without a display (no DISPLAY or WAYLAND_DISPLAY, or\n"
           "VESSA_HEADLESS=1) it opens no window and prints an address on 127.0.0.1 to open in a browser.\n"
           "\n"
           "Options:\n"
           "  --mini           start as the small widget; with Vessa running, turn its widget on\n"
           "  --wait-pid=PID   first wait, at most 10 seconds, for the process PID to end\n"
           "  -h, --help       print this help and exit\n"
           "  --version        print the version and exit\n"
           "\n"
           "The manual page vessa(1) lists the files Vessa keeps and how it sends ICMP echoes.\n";
}

std::string version_line(std::string_view version)
{
    return "Vessa " + std::string(version) + "\n";
}

} // namespace vessa::desktop
