// The page's call arguments and the command line as the application reads them: keyed arguments
// of every kind, channel references and "--wait-pid=" forms. Must never crash; a channel id that
// parses must be the decimal number the text holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/strict_parse.hpp"
#include "desktop/dispatch/arguments.hpp"
#include "desktop/startup_arguments.hpp"

namespace {

using vessa::desktop::decode_argument;

void check_channel(std::string_view text)
{
    const auto id = vessa::desktop::parse_channel_id(text);
    if (!id) {
        return;
    }
    std::string_view digits = text.substr(std::string_view("__CHANNEL__:").size());
    while (digits.size() > 1 && digits.front() == '0') {
        digits.remove_prefix(1);
    }
    if (std::to_string(*id) != digits) {
        std::abort();
    }
}

void check_command_line(std::string_view text)
{
    std::vector<std::string> arguments{"vessa"};
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n') {
            arguments.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    if (const auto pid = vessa::desktop::find_wait_pid(arguments)) {
        bool named = false;
        for (std::size_t i = 1; i < arguments.size(); ++i) {
            std::string_view argument = arguments[i];
            named = named || (argument.starts_with("--wait-pid=") && argument.ends_with(std::to_string(*pid)));
        }
        if (!named) {
            std::abort();
        }
    }
    (void)vessa::desktop::has_mini_flag(arguments);
}

void check_call(std::string_view text)
{
    auto parsed = vessa::json::parse_strict(text);
    if (!parsed) {
        return;
    }
    vessa::platform::Call call;
    call.command = "fuzzed";
    call.arguments = std::move(*parsed);
    (void)decode_argument<std::uint32_t>(call, "pid");
    (void)decode_argument<std::int64_t>(call, "sessionId");
    (void)decode_argument<std::optional<std::uint32_t>>(call, "limit");
    (void)decode_argument<std::optional<std::string>>(call, "tool");
    (void)decode_argument<std::vector<std::string>>(call, "addresses");
    (void)decode_argument<vessa::json::Json>(call, "summary");
    (void)decode_argument<std::shared_ptr<vessa::platform::Channel>>(call, "onEvent");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check_channel(text);
    check_command_line(text);
    check_call(text);
    return 0;
}
