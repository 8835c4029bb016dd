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

} // namespace vessa::desktop
