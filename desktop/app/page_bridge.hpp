// The native half of the page bridge, shared by both transports: one `PageSession` per loaded
// page, the framework's own commands ("plugin:..."), event listeners, channels, and the hand-off
// of every other command to the application. The transports only carry text to and from pages.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/app/framework.hpp"
#include "desktop/app/page_request.hpp"

namespace vessa::platform {

class PageChannel;

// One loaded page: a document in a desktop window, or a connected browser tab. A reload or a
// closed tab ends the session; channels of an ended session refuse to send for ever.
class PageSession : public std::enable_shared_from_this<PageSession> {
public:
    explicit PageSession(std::string window_label);
    virtual ~PageSession() = default;
    PageSession(const PageSession&) = delete;
    PageSession& operator=(const PageSession&) = delete;

    const std::string& window_label() const { return window_label_; }
    bool alive() const { return alive_.load(); }
    void end() { alive_.store(false); }

    // Hands one message (compact JSON text) to the page. Main thread only.
    virtual void deliver(const std::string& message) = 0;
    // Same, from any thread: carried to the main thread, dropped if the page has gone by then.
    virtual void deliver_from_any_thread(std::string message) = 0;

    // The channel `id` of this page (created on first use).
    std::shared_ptr<Channel> channel(std::uint64_t id);

    // Event names this page listens to, by the page's handler id. Main thread only.
    std::map<std::uint64_t, std::string> listeners;
    bool listens_to(std::string_view event) const;

    // Paths the native file dialogs returned to this page; a page writes only to the paths its own
    // save dialog returned. Main thread only.
    std::set<std::string> chosen_for_reading;
    std::set<std::string> chosen_for_writing;

private:
    std::string window_label_;
    std::atomic<bool> alive_{true};
    std::mutex channels_mutex_;
    std::map<std::uint64_t, std::shared_ptr<PageChannel>> channels_;
};

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
};

struct FileDialog {
    bool save = false;
    bool directory = false;
    bool multiple = false;
    std::string title;
    std::string default_path;
    std::vector<FileFilter> filters;
};

// What the framework's own commands need of the transport.
class FrameworkServices {
public:
    virtual ~FrameworkServices() = default;
    // Shows a file chooser over window `window_label`; `done` gets the chosen paths (empty when
    // cancelled) or an error text.
    virtual void choose_files(std::string_view window_label, const FileDialog& dialog,
        std::function<void(std::expected<std::vector<std::string>, std::string>)> done) = 0;
    // Shows a message box; `done` gets true for OK (or Yes), false otherwise, or an error text.
    virtual void show_message(std::string_view window_label, const std::string& title, const std::string& message,
        bool confirm, std::function<void(std::expected<bool, std::string>)> done) = 0;
    virtual void start_dragging(std::string_view window_label) = 0;
    virtual void toggle_maximize(std::string_view window_label) = 0;
    virtual std::optional<Size> inner_size(std::string_view window_label) = 0;
    // Opens an address the page asked for (its scheme already checked).
    virtual std::expected<void, std::string> open_url_for(PageSession& page, std::string_view url) = 0;
    // Starts the program again with the same arguments and ends this process; the error when
    // the new copy could not be started (this one then goes on).
    virtual std::expected<void, std::string> restart() = 0;
};

class PageBridge {
public:
    PageBridge(App& app, const FrameworkConfig& config, FrameworkServices& services);

    // Main thread only, all of them.
    void add_page(std::shared_ptr<PageSession> page);
    void remove_page(const PageSession& page);
    void handle(const std::shared_ptr<PageSession>& page, PageRequest request, std::shared_ptr<Reply> reply);
    void emit(std::string_view event, const Json& payload);
    void emit_to(std::string_view window_label, std::string_view event, const Json& payload);
    // Hands `message` to the live pages of window `window_label`; returns how many got it.
    std::size_t deliver_to(std::string_view window_label, const std::string& message);
    std::size_t page_count() const { return pages_.size(); }

private:
    void handle_framework_command(const std::shared_ptr<PageSession>& page, const PageRequest& request,
        const std::shared_ptr<Reply>& reply);
    void send_event(PageSession& page, const std::string& message, std::string_view event);

    App& app_;
    const FrameworkConfig& config_;
    FrameworkServices& services_;
    std::vector<std::shared_ptr<PageSession>> pages_;
};

// The message that carries event `event` to a page.
std::string event_message(std::string_view event, const Json& payload);

// Whether `event` belongs to an area only the native side may emit ("vessa:", "tools:", "widget:",
// "overlay:", "window:"); pages may emit events of other names to each other.
bool is_native_event(std::string_view event);

// Whether `url` is an address the opener may hand to the user's browser or mail program: it starts
// with "https://", "http://", "mailto:" or "tel:", written in lower case.
bool is_openable_url(std::string_view url);

} // namespace vessa::platform
