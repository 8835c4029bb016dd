// The desktop transport: GTK 3 windows, each holding one WebKitGTK web view that shows a page of
// our own "vessa://app/" scheme. Everything here runs on the main thread unless said otherwise.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "desktop/app/framework.hpp"
#include "desktop/app/local_instance.hpp"
#include "desktop/app/page_bridge.hpp"

namespace vessa::platform::gui {

// Jobs for the main thread, run in the order posted. Posting after `close` drops the job, so
// threads that outlive the event loop never touch what it owned.
class MainQueue : public std::enable_shared_from_this<MainQueue> {
public:
    void post(std::function<void()> job);
    void close();

private:
    static gboolean drain(gpointer self);

    std::mutex mutex_;
    std::deque<std::function<void()>> jobs_;
    bool scheduled_ = false;
    bool closed_ = false;
};

class GtkFramework;

// What other threads may read of a window without asking the main thread.
struct WindowSnapshot {
    bool visible = false;
    std::optional<Position> position;  // physical pixels
    std::optional<Size> size;          // physical pixels
    std::optional<Monitor> monitor;
    double scale_factor = 1.0;
};

class GtkAppWindow final : public Window, public std::enable_shared_from_this<GtkAppWindow> {
public:
    GtkAppWindow(GtkFramework& framework, const WindowConfig& config);
    ~GtkAppWindow() override;

    // Builds the GTK window and its web view (as a related view of `related`, when given, so
    // that both share one web process) and starts loading the page.
    void build(WebKitWebContext* context, WebKitWebView* related);

    const std::string& label() const override { return config_.label; }
    void show() override;
    void hide() override;
    void set_focus() override;
    void unminimize() override;
    void set_always_on_top(bool on_top) override;
    void set_position(Position physical) override;
    void set_size(Size logical) override;
    bool is_visible() const override;
    std::optional<Position> outer_position() const override;
    std::optional<Size> outer_size() const override;
    std::optional<Monitor> current_monitor() const override;
    double scale_factor() const override;

    WebKitWebView* web_view() const { return web_view_; }
    GtkWindow* gtk_window() const { return window_; }
    std::optional<Size> inner_size() const;
    void start_dragging();
    void toggle_maximize();
    // Ends the page sessions and destroys the GTK window (at exit).
    void destroy();

private:
    void refresh_snapshot();
    void page_committed();
    void script_message(JSCValue* value, WebKitScriptMessageReply* reply);

    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
    static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
    static gboolean on_script_message(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*, gpointer self);

    GtkFramework& framework_;
    WindowConfig config_;
    GtkWindow* window_ = nullptr;
    WebKitWebView* web_view_ = nullptr;
    WebKitUserContentManager* content_ = nullptr;
    std::shared_ptr<PageSession> page_;
    mutable std::mutex snapshot_mutex_;
    WindowSnapshot snapshot_;
    Position last_position_;
    Size last_size_;
};

class GtkFramework final : public App, public FrameworkServices {
public:
    explicit GtkFramework(FrameworkConfig config);
    ~GtkFramework() override;

    // Runs the program: single instance, the windows, setup and the event loop.
    int run();

    // App
    void emit(std::string_view event, const Json& payload) override;
    std::shared_ptr<Window> window(std::string_view label) override;
    std::expected<std::shared_ptr<Window>, std::string> create_window(const WindowConfig& config) override;
    std::vector<Monitor> monitors() const override;
    std::optional<Monitor> primary_monitor() const override;
    void exit(int code) override;
    void run_on_main(std::function<void()> job) override;
    std::expected<void, std::string> open_url(std::string_view url) override;

    // FrameworkServices
    void choose_files(std::string_view window_label, const FileDialog& dialog,
        std::function<void(std::expected<std::vector<std::string>, std::string>)> done) override;
    void show_message(std::string_view window_label, const std::string& title, const std::string& message,
        bool confirm, std::function<void(std::expected<bool, std::string>)> done) override;
    void start_dragging(std::string_view window_label) override;
    void toggle_maximize(std::string_view window_label) override;
    std::optional<Size> inner_size(std::string_view window_label) override;
    std::expected<void, std::string> open_url_for(PageSession& page, std::string_view url) override;
    std::expected<void, std::string> restart() override;

    // For the windows.
    const FrameworkConfig& config() const { return config_; }
    PageBridge& bridge() { return *bridge_; }
    const std::shared_ptr<MainQueue>& queue() const { return queue_; }
    GtkApplication* application() const { return application_; }
    bool on_main_thread() const { return std::this_thread::get_id() == main_thread_; }
    void window_event(GtkAppWindow& window, const WindowEvent& event);
    GtkWindow* gtk_window_of(std::string_view label) const;

private:
    std::expected<std::shared_ptr<GtkAppWindow>, std::string> create_on_main(const WindowConfig& config);
    std::expected<void, std::string> start();
    void second_start(const std::vector<std::string>& arguments);
    int run_with_application();

    static void on_startup(GApplication*, gpointer self);
    static int on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer self);
    static gboolean on_hand_over(gint fd, GIOCondition, gpointer self);
    static gboolean on_ending_signal(gpointer self);

    FrameworkConfig config_;
    std::shared_ptr<MainQueue> queue_;
    std::thread::id main_thread_;
    std::unique_ptr<PageBridge> bridge_;
    GtkApplication* application_ = nullptr;
    WebKitWebContext* web_context_ = nullptr;
    std::unique_ptr<LocalInstanceGuard> local_guard_;
    guint hand_over_source_ = 0;
    std::vector<guint> signal_sources_;
    mutable std::mutex windows_mutex_;
    std::map<std::string, std::shared_ptr<GtkAppWindow>, std::less<>> windows_;
    std::string setup_error_;
    int exit_code_ = 0;
    bool started_ = false;
};

// The web context every window shares: our scheme, the data folders, the page languages.
WebKitWebContext* create_web_context(const FrameworkConfig& config, bool session_bus);

} // namespace vessa::platform::gui
