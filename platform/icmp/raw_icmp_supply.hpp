// Raw ICMP sockets for a process that may not open them: the program never holds a capability,
// so where the system allows no datagram ("ping") sockets its raw sockets come from elsewhere.
//
// Two sources exist. A program file that an older version was granted CAP_NET_RAW opens a few at
// start, before it gives up every capability (shed_capabilities_keeping_icmp). Otherwise the small
// helper program beside the program's file, the only file an administrator grants the right,
// opens one socket per family and hands them over a Unix socket each time the stock runs out.
// Sockets an echo handle or client no longer needs come back to the stock, reset, so that the
// sockets of one start serve the whole life of the process.
#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/file_descriptor.hpp"
#include "platform/icmp/icmp_packet.hpp"

namespace vessa::platform {

inline constexpr std::string_view icmp_helper_name = "vessa-icmp-helper";

// Where the program looks for its helper, never through PATH: installed (the program in a folder
// "bin"), in "libexec/vessa" next to that folder when the helper is there, out of the users' PATH;
// otherwise, as in a build tree, beside the program's own file.
std::filesystem::path icmp_helper_for(const std::filesystem::path& executable);

// Starts `helper` with no arguments and an empty environment, its end of a socket pair on
// descriptor 3, and answers the raw ICMP sockets it handed over (at most one per family; other
// descriptors are closed). Waits at most a few seconds. The error text says why nothing came.
std::expected<std::vector<FileDescriptor>, std::string> run_icmp_helper(const std::filesystem::path& helper);

class RawIcmpSupply {
public:
    // Idle sockets kept per family; more come back only when more were in use at once.
    static constexpr std::size_t kept_per_family = 8;

    // `helper`: the program to start when a family's stock is empty; an empty path starts none.
    explicit RawIcmpSupply(std::filesystem::path helper = {});

    // Stocks a raw ICMP socket of either family (read from the socket; anything else is closed).
    void add(FileDescriptor socket);

    // A raw socket of `family`, emptied of what it queued while idle: from the stock, else from a
    // run of the helper. A helper that failed once is not started again (it would fail the same
    // way for every echo: not granted, not there), nor for a family it had no socket of.
    std::optional<FileDescriptor> take(IcmpFamily family);

    // Idle sockets of `family`.
    std::size_t stocked(IcmpFamily family) const;
    std::size_t helper_runs() const;

private:
    std::vector<FileDescriptor>& stock(IcmpFamily family);
    // Stocks `socket` unless its family's stock is full; the lock is held.
    void keep_idle(FileDescriptor socket);

    mutable std::mutex mutex_;
    std::filesystem::path helper_;
    bool helper_failed_ = false;
    // Per family: the helper ran and had no socket of it.
    std::array<bool, 2> helper_lacks_{};
    std::size_t helper_runs_ = 0;
    std::vector<FileDescriptor> v4_;
    std::vector<FileDescriptor> v6_;
};

// The process's supply, which IcmpSocket::open turns to for a raw socket the process may not open
// itself. Installed once at start, before any ICMP socket is opened; none is installed at first.
void install_raw_icmp_supply(std::shared_ptr<RawIcmpSupply> supply);
std::shared_ptr<RawIcmpSupply> installed_raw_icmp_supply();

// Start-up, while the process has one thread: when the process gained any capability (an older
// grant on the program file), opens raw ICMP sockets into the supply if it may and the system
// allows no datagram sockets, then empties every capability set. The supply uses `helper`. The
// error text says which step failed; the process must not go on then.
std::expected<std::shared_ptr<RawIcmpSupply>, std::string> shed_capabilities_keeping_icmp(std::filesystem::path helper);

} // namespace vessa::platform
