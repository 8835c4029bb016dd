// The desktop framework layer: what the application needs of the thing that hosts its windows.
// Two transports implement it: GTK 3 + WebKitGTK windows on a desktop, and a loopback HTTP +
// WebSocket server for browsers when there is no display. The application (desktop/) is written
// only against this header.
//
// Threads: `run_framework` runs the event loop on the calling (main) thread. Page calls reach the
// command handler on that thread, one at a time. Everything on `App` and `Window` may be called
// from any thread while `run_framework` runs; operations that touch windows are carried to the
// main thread. `Reply` and `Channel` may be used from any thread at any time.
#pragma once

#include <array>
#include <csignal>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"

namespace vessa::platform {

using json::Json;

// Answers one page call exactly once; later answers are ignored.
class Reply {
public:
    virtual ~Reply() = default;
    virtual void resolve(Json value) = 0;
    virtual void reject(Json value) = 0;
};

// A callback that the calling page registered. Messages reach it in the order sent. `send`
// returns false once the page has gone (closed, reloaded), and then for ever.
class Channel {
public:
    virtual ~Channel() = default;
    virtual bool send(const Json& message) = 0;
};

// One call of a named command from a page.
struct Call {
    std::string command;
    // The arguments object; absent when the call carried raw bytes instead of JSON.
    std::optional<Json> arguments;
    // Label of the calling window ("main", "widget", ...).
    std::string window_label;
    std::shared_ptr<Reply> reply;
    // The channel that the calling page registered under `id`; nullptr when there is none.
    std::function<std::shared_ptr<Channel>(std::uint64_t id)> channel;
    // Whether the calling page is still there (not closed, not reloaded); callable from any
    // thread. Unset: the caller counts as present.
    std::function<bool()> page_present;
    // Whether the native file dialog handed `path` to the calling page in this session: a save
    // dialog when `for_writing`, else an open dialog. Event loop thread only. Unset: never.
    std::function<bool(std::string_view path, bool for_writing)> dialog_chose;
};

struct Position {
    int x = 0;
    int y = 0;
    friend bool operator==(const Position&, const Position&) = default;
};

struct Size {
    int width = 0;
    int height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Monitor {
    std::string name;
    Position position;  // physical pixels
    Size size;          // physical pixels
    double scale_factor = 1.0;
};

struct WindowConfig {
    std::string label;
    std::string title;
    std::string path = "/";  // page path inside the asset table, e.g. "/index.html"
    Size size{800, 600};
    std::optional<Size> min_size;
    std::optional<Position> position;
    bool visible = true;
    bool decorations = true;
    bool transparent = false;
    bool always_on_top = false;
    bool resizable = true;
    bool skip_taskbar = false;
    bool focus = true;
};

enum class WindowEventKind { close_requested, moved, resized, focused, unfocused, destroyed };

struct WindowEvent {
    WindowEventKind kind;
    Position position;  // for moved
    Size size;          // for resized
};

class Window {
public:
    virtual ~Window() = default;
    virtual const std::string& label() const = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void set_focus() = 0;
    virtual void unminimize() = 0;
    virtual void set_always_on_top(bool on_top) = 0;
    virtual void set_position(Position physical) = 0;
    virtual void set_size(Size logical) = 0;
    virtual bool is_visible() const = 0;
    virtual std::optional<Position> outer_position() const = 0;
    virtual std::optional<Size> outer_size() const = 0;
    virtual std::optional<Monitor> current_monitor() const = 0;
    virtual double scale_factor() const = 0;
};

class App;

// Lets work on a thread of its own (one that may outlive the event loop, such as a wait for a
// password prompt) reach the application only while it exists. The application ends its lifetime
// before it is torn down; `end` waits for a job that is using it.
class AppLifetime {
public:
    explicit AppLifetime(App& app) : app_(&app) {}
    // Runs `job` unless the application has ended; returns whether it ran. The job must not wait
    // for the main thread.
    bool run(const std::function<void(App&)>& job)
    {
        std::lock_guard lock(mutex_);
        if (app_ == nullptr) {
            return false;
        }
        job(*app_);
        return true;
    }
    void end()
    {
        std::lock_guard lock(mutex_);
        app_ = nullptr;
    }

private:
    std::mutex mutex_;
    App* app_;
};

class App {
public:
    // Implementations call `end_lifetime` first in their own destructors, before their members go.
    virtual ~App() { lifetime_->end(); }
    App() = default;
    App(const App&) = delete;
    App& operator=(const App&) = delete;
    // Shared with threads that may outlive the application.
    std::shared_ptr<AppLifetime> lifetime() const { return lifetime_; }
    // Sends `event` with `payload` to every page, hidden windows included.
    virtual void emit(std::string_view event, const Json& payload) = 0;
    virtual std::shared_ptr<Window> window(std::string_view label) = 0;
    virtual std::expected<std::shared_ptr<Window>, std::string> create_window(const WindowConfig& config) = 0;
    virtual std::vector<Monitor> monitors() const = 0;
    virtual std::optional<Monitor> primary_monitor() const = 0;
    // Ends the event loop; `run_framework` then returns `code`.
    virtual void exit(int code) = 0;
    // Runs `job` on the main thread (at once when already there).
    virtual void run_on_main(std::function<void()> job) = 0;
    // Opens a web or mail address in the user's own browser or mail program.
    virtual std::expected<void, std::string> open_url(std::string_view url) = 0;

protected:
    void end_lifetime() { lifetime_->end(); }

private:
    std::shared_ptr<AppLifetime> lifetime_ = std::make_shared<AppLifetime>(*this);
};

// One file of the web interface as a page receives it.
struct PageAsset {
    std::string mime_type;
    std::string bytes;  // uncompressed
};

// One file of the web interface as it is stored, for a transport that can send it compressed.
// The spans point into the program's own constant data.
struct EncodedPageAsset {
    std::string mime_type;
    std::span<const unsigned char> brotli;  // the file Brotli-compressed
    std::span<const unsigned char> gzip;    // the file gzip-compressed; empty when there is no such form
};

struct FrameworkConfig {
    std::string application_id;        // "com.example.vessa" style, for single instance and folders
    std::vector<std::string> arguments;  // the command line, program name first
    // Windows created (each hidden or shown as its record says) when the event loop is ready,
    // before `setup` runs. A failure to create one ends the program like a failed setup.
    std::vector<WindowConfig> windows;
    // The pages' files by path ("/index.html"; "/" means "/index.html"). Every window loads its
    // pages from here only; nothing when the path is unknown.
    std::function<std::optional<PageAsset>(std::string_view path)> find_asset;
    // The same files in their stored, compressed forms, for the browser transport (which sends
    // them as they are to a browser that takes them); unset or nothing: `find_asset`'s bytes.
    std::function<std::optional<EncodedPageAsset>(std::string_view path)> find_encoded_asset;
    // Whether the page in window `window_label` may call the framework command `command`
    // ("plugin:window|hide", ...). Unset: every framework command is refused. The application's
    // own commands are not checked.
    std::function<bool(std::string_view command, std::string_view window_label)> allow_framework_command;
    // What every page learns about this build before its scripts run, as the JSON object
    // `window.__VESSA__.build` (docs/page-bridge.md).
    Json page_build = Json::object();
    // Called once the event loop is ready; an error ends the program ("Failed to setup app: ...").
    std::function<std::expected<void, std::string>(App&)> setup;
    // A page call. Returns false when no command has that name; the framework then rejects the
    // call with "Command {name} not found". The updater's commands ("plugin:updater|...") come
    // here too, after the permission check.
    std::function<bool(App&, Call)> on_command;
    // A second start of the program handed its command line (program name first) to this one.
    std::function<void(App&, const std::vector<std::string>&)> on_second_instance;
    // Every window event. A close request never closes: after this handler the window is hidden.
    std::function<void(App&, Window&, const WindowEvent&)> on_window_event;
    // Called on the main thread once the event loop has ended, before the windows go: the last
    // writes of the application. The ending signals are still caught meanwhile, so a second one
    // (a logout sends more than one) does not cut them short.
    std::function<void()> on_loop_end;
};

// The signals that end the program as `App::exit(0)` does from the start of `run_framework` until
// `on_loop_end` has returned (a logout, `kill`, Ctrl-C or a closed terminal), so that it ends the
// way quitting from the tray does.
inline constexpr std::array<int, 3> kEndingSignals{SIGTERM, SIGINT, SIGHUP};

// Runs the program's event loop until `App::exit`; returns the exit code. When another instance
// of `application_id` is already running, hands it the command line, prints on standard output
// where that instance can be reached (or that it runs) and returns 0 at once.
// Without a display (neither DISPLAY nor WAYLAND_DISPLAY set), or when VESSA_HEADLESS=1, the
// windows are browser tabs served on 127.0.0.1 (docs/headless-protocol.md). When a window or the
// setup fails, prints "Failed to setup app: " and the error and returns 101.
int run_framework(FrameworkConfig config);

} // namespace vessa::platform
