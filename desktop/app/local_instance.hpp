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

class LocalInstanceGuard;

// What a start learnt when it tried to become the instance.
struct InstanceClaim {
    // Held while this process runs when it is the first instance; nullptr when another instance
    // runs and has received the command line.
    std::unique_ptr<LocalInstanceGuard> guard;
    // Then: the line the running instance answered (where it can be reached), printable; empty
    // when it said nothing.
    std::string running_answer;
};

class LocalInstanceGuard {
public:
    // Claims the instance of `application_id`, or hands `arguments` to the instance that runs; an
    // error text when neither could be done.
    static std::expected<InstanceClaim, std::string> acquire(
        std::string_view application_id, const std::vector<std::string>& arguments);

    ~LocalInstanceGuard();
    LocalInstanceGuard(const LocalInstanceGuard&) = delete;
    LocalInstanceGuard& operator=(const LocalInstanceGuard&) = delete;

    // Readable when a later start connects.
    int listen_fd() const { return listen_fd_; }
    // Takes one connection, reads the command line it hands over and answers `answer` (a line
    // saying where this instance can be reached); nothing when the peer is another user,
    // misbehaves or gives up.
    std::optional<std::vector<std::string>> accept_hand_over(std::string_view answer);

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
// The longest answer a start reads back from the running instance.
inline constexpr std::size_t kMaxHandOverAnswerBytes = 4096;

// Tells the user of a start that handed over where the running instance is: its answer, or that
// it runs when it gave none. One line on standard output.
void print_running_answer(std::string_view answer);

// `answer` as one line fit for a terminal: control characters (escape sequences among them)
// dropped, at most kMaxHandOverAnswerBytes.
std::string printable_answer(std::string_view answer);

} // namespace vessa::platform
