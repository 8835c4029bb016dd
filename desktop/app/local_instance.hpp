// One instance per user without a session bus: a lock file and a unix socket in the user's
// runtime folder. The first start holds the lock and listens; a later start finds the lock taken,
// hands its command line over the socket and ends.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vessa::platform {

class LocalInstanceGuard {
public:
    // The guard when this process is the first instance of `application_id`; nullptr when another
    // instance runs and has received `arguments`; an error text when neither could be done.
    static std::expected<std::unique_ptr<LocalInstanceGuard>, std::string> acquire(
        std::string_view application_id, const std::vector<std::string>& arguments);

    ~LocalInstanceGuard();
    LocalInstanceGuard(const LocalInstanceGuard&) = delete;
    LocalInstanceGuard& operator=(const LocalInstanceGuard&) = delete;

    // Readable when a later start connects.
    int listen_fd() const { return listen_fd_; }
    // Takes one connection and reads the command line it hands over; nothing when the peer is
    // another user, misbehaves or gives up.
    std::optional<std::vector<std::string>> accept_hand_over();

    // The folder holding the lock and the socket: $XDG_RUNTIME_DIR, else a private folder in /tmp.
    static std::expected<std::filesystem::path, std::string> runtime_folder();

private:
    LocalInstanceGuard(int lock_fd, int listen_fd, std::filesystem::path socket_path);

    int lock_fd_;
    int listen_fd_;
    std::filesystem::path socket_path_;
};

// The hand-over message: a count and each argument, every number a 4-byte little-endian length.
std::string encode_hand_over(const std::vector<std::string>& arguments);
// The arguments, or nothing when `bytes` is not exactly one well-formed message.
std::optional<std::vector<std::string>> decode_hand_over(std::string_view bytes);

inline constexpr std::size_t kMaxHandOverBytes = 1024 * 1024;

} // namespace vessa::platform
