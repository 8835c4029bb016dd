// The browser transport: the same pages and the same bridge served on 127.0.0.1 over HTTP and a
// WebSocket, for machines without a display and for browser tests. docs/headless-protocol.md
// describes what a client sees.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "desktop/app/framework.hpp"

namespace vessa::platform {

// Limits of the server, each against a client that misbehaves on purpose or by accident:
// one message from a tab (the JSON reader expands its text several times over in memory),
inline constexpr std::size_t kMaxSocketMessageBytes = 1024 * 1024;
// connections open at once (a browser uses about six per site, plus one socket per tab),
inline constexpr std::size_t kMaxConnections = 48;
// messages waiting for a tab that reads too slowly (past this it is disconnected),
inline constexpr std::size_t kMaxQueuedBytes = 8 * 1024 * 1024;
// calls of one tab not answered yet (more are refused with "too many calls in flight"),
inline constexpr std::size_t kMaxCallsInFlight = 64;
// the wait for a connection's first request (a connection that sends nothing holds a place),
inline constexpr std::chrono::seconds kFirstRequestDeadline{5};
// the wait for a later request on a kept-alive connection,
inline constexpr std::chrono::seconds kKeepAliveIdle{60};
// a tab's socket without a message: past half of it the server pings, and a tab that has answered
// nothing by the end is closed. Browsers answer pings by themselves, so a page that only listens
// stays connected, while a tab that went away without closing frees its place.
inline constexpr std::chrono::seconds kSocketIdleTimeout{60};

// What the file dialogs answer in a browser tab: there are none, except that a save goes to the
// folder VESSA_HEADLESS_SAVE_DIR names; when that folder is not there, the save says so.
inline constexpr std::string_view kNoDialogs = "Dialogs need the desktop app";
inline constexpr std::string_view kSaveFolderMissing = "The folder for saved files (VESSA_HEADLESS_SAVE_DIR) does not exist";

struct HeadlessAddress {
    std::uint16_t port = 0;
    std::string token;
    std::string url;  // "http://127.0.0.1:<port>/?token=<token>", the page of window "main"
};

struct HeadlessOptions {
    std::uint16_t port = 0;  // 0: a free port chosen by the system
    // Called on the main thread once the server listens and setup has run. Unset: the address
    // is printed on standard output, one line.
    std::function<void(const HeadlessAddress&)> on_listening;
    std::chrono::milliseconds socket_idle_timeout = kSocketIdleTimeout;
};

// Runs the program as `run_framework` does, with browser tabs for windows. For tests only, the
// environment variable VESSA_HEADLESS_TEST_IDLE_MS, read at start, sets `socket_idle_timeout`.
int run_headless(FrameworkConfig config, HeadlessOptions options = {});

} // namespace vessa::platform
