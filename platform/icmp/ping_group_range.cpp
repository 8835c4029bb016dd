#include "platform/icmp/ping_group_range.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace vessa::platform {

namespace {

// One decimal number after optional blanks; `text` moves past it.
std::optional<std::uint64_t> next_number(std::string_view& text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end == text.data()) {
        return std::nullopt;
    }
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

} // namespace

bool ping_group_range_allows(std::string_view text, std::span<const gid_t> groups)
{
    const auto low = next_number(text);
    const auto high = next_number(text);
    if (!low || !high) {
        return false;
    }
    const auto rest = text.find_first_not_of(" \t\r\n");
    if (rest != std::string_view::npos) {
        return false;
    }
    return std::ranges::any_of(groups, [&](gid_t group) { return group >= *low && group <= *high; });
}

bool unprivileged_icmp_allowed()
{
    std::ifstream file("/proc/sys/net/ipv4/ping_group_range");
    std::string text;
    if (!std::getline(file, text) || text.size() > 64) {
        return false;
    }
    std::vector<gid_t> groups(1, ::getegid());
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        std::vector<gid_t> more(static_cast<std::size_t>(count));
        const int filled = ::getgroups(count, more.data());
        if (filled > 0) {
            groups.insert(groups.end(), more.begin(), more.begin() + filled);
        }
    }
    return ping_group_range_allows(text, groups);
}

} // namespace vessa::platform
