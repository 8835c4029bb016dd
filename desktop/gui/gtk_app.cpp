// The desktop application object: one GtkApplication (one instance per user over D-Bus, or over
// a lock and socket in the runtime folder when there is no session bus), the shared web context,
// the windows by label and the main-thread queue.
#include "desktop/gui/gtk_app.hpp"

#include <cstdio>
#include <future>
#include <utility>

#include <glib-unix.h>

#include "desktop/app/process_launch.hpp"

namespace vessa::platform::gui {

void MainQueue::post(std::function<void()> job)
{
    std::lock_guard lock(mutex_);
    if (closed_) {
        return;
    }
    jobs_.push_back(std::move(job));
    if (!scheduled_) {
        scheduled_ = true;
        auto* keep = new std::shared_ptr<MainQueue>(shared_from_this());
        g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, drain, keep,
            [](gpointer data) { delete static_cast<std::shared_ptr<MainQueue>*>(data); });
    }
}

void MainQueue::close()
{
    std::lock_guard lock(mutex_);
    closed_ = true;
    jobs_.clear();
}

gboolean MainQueue::drain(gpointer data)
{
    auto& self = **static_cast<std::shared_ptr<MainQueue>*>(data);
    std::deque<std::function<void()>> jobs;
    {
        std::lock_guard lock(self.mutex_);
        jobs.swap(self.jobs_);
        self.scheduled_ = false;
    }
    for (auto& job : jobs) {
        {
            std::lock_guard lock(self.mutex_);
            if (self.closed_) {
                return G_SOURCE_REMOVE;
            }
        }
        job();
    }
    return G_SOURCE_REMOVE;
}

namespace {

// Runs `job` on the main thread and waits for its result; nothing when the loop has ended.
template <class T>
std::optional<T> ask_main(GtkFramework& framework, const std::shared_ptr<MainQueue>& queue, std::function<T()> job)
{
    if (framework.on_main_thread()) {
        return job();
    }
    auto promise = std::make_shared<std::promise<T>>();
    auto answer = promise->get_future();
    queue->post([promise, job = std::move(job)] { promise->set_value(job()); });
    try {
        return answer.get();
    } catch (const std::future_error&) {
        return std::nullopt;
    }
}

Monitor monitor_of(GdkMonitor* monitor)
{
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    const char* model = gdk_monitor_get_model(monitor);
    return Monitor{model ? model : "", Position{area.x * scale, area.y * scale},
        Size{area.width * scale, area.height * scale}, static_cast<double>(scale)};
}

// What a second start prints, whichever way it reached this instance.
std::string running_here_line()
{
    GdkDisplay* display = gdk_display_get_default();
    return "Vessa is already running, with its windows on the display "
        + std::string(display ? gdk_display_get_name(display) : "of this session") + ".";
}

std::vector<std::string> command_line_arguments(GApplicationCommandLine* command_line)
{
    int count = 0;
    gchar** argv = g_application_command_line_get_arguments(command_line, &count);
    std::vector<std::string> arguments;
    for (int index = 0; index < count; ++index) {
        arguments.emplace_back(argv[index]);
    }
    g_strfreev(argv);
    return arguments;
}

} // namespace

GtkFramework::GtkFramework(FrameworkConfig config)
    : config_(std::move(config)),
      queue_(std::make_shared<MainQueue>()),
      main_thread_(std::this_thread::get_id())
{
    bridge_ = std::make_unique<PageBridge>(*this, config_, *this);
}

GtkFramework::~GtkFramework()
{
    end_lifetime();
    queue_->close();
    if (hand_over_source_ != 0) {
        g_source_remove(hand_over_source_);
    }
    for (const guint source : signal_sources_) {
        g_source_remove(source);
    }
    std::map<std::string, std::shared_ptr<GtkAppWindow>, std::less<>> windows;
    {
        std::lock_guard lock(windows_mutex_);
        windows.swap(windows_);
    }
    for (auto& [label, window] : windows) {
        window->destroy();
    }
    bridge_.reset();
    if (web_context_) {
        g_object_unref(web_context_);
    }
    if (application_) {
        g_object_unref(application_);
    }
}

int GtkFramework::run()
{
    const bool valid_id = g_application_id_is_valid(config_.application_id.c_str());
    if (valid_id) {
        // Docks, task switchers and startup notification find a window's menu entry by its X11
        // class or Wayland app id, which GTK takes from the program name; the menu entry is named
        // after the application id, so the windows carry it too (the class follows in `start`).
        g_set_prgname(config_.application_id.c_str());
    }
    application_ = gtk_application_new(valid_id ? config_.application_id.c_str() : nullptr,
        G_APPLICATION_HANDLES_COMMAND_LINE);
    g_signal_connect(application_, "command-line", G_CALLBACK(on_command_line), this);

    GError* error = nullptr;
    if (!g_application_register(G_APPLICATION(application_), nullptr, &error)) {
        std::fprintf(stderr, "single instance: %s\n", error ? error->message : "registration failed");
        g_clear_error(&error);
    }
    std::vector<char*> argv;
    for (auto& argument : config_.arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const int argc = static_cast<int>(argv.size()) - 1;

    if (g_application_get_is_registered(G_APPLICATION(application_)) &&
        g_application_get_is_remote(G_APPLICATION(application_))) {
        // The running instance gets our command line through D-Bus.
        g_application_run(G_APPLICATION(application_), argc, argv.data());
        return 0;
    }
    // GApplication without a bus quietly lets every start be the first one; and a start without a
    // display (which knows no bus name) must find this instance too. So the lock and socket guard
    // the instance beside the bus.
    auto claim = LocalInstanceGuard::acquire(config_.application_id, config_.arguments);
    if (!claim) {
        std::fprintf(stderr, "single instance: %s\n", claim.error().c_str());
    } else if (!claim->guard) {
        print_running_answer(claim->running_answer);
        return 0;
    } else {
        local_guard_ = std::move(claim->guard);
        hand_over_source_ = g_unix_fd_add(local_guard_->listen_fd(), G_IO_IN, on_hand_over, this);
    }
    // Hidden windows are all the program may have; it lives until `exit`.
    g_application_hold(G_APPLICATION(application_));
    for (const int signal : kEndingSignals) {
        signal_sources_.push_back(g_unix_signal_add(signal, on_ending_signal, this));
    }
    g_application_run(G_APPLICATION(application_), argc, argv.data());
    if (started_ && config_.on_loop_end) {
        config_.on_loop_end();
    }
    // A signal from here on ends the process at once, as it would any program.
    for (const guint source : std::exchange(signal_sources_, {})) {
        g_source_remove(source);
    }
    if (!setup_error_.empty()) {
        std::fprintf(stderr, "Failed to setup app: %s\n", setup_error_.c_str());
        return 101;
    }
    return exit_code_;
}

int GtkFramework::on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer data)
{
    auto* self = static_cast<GtkFramework*>(data);
    if (g_application_command_line_get_is_remote(command_line)) {
        // Printed by the second start itself, on its own standard output, as over the socket.
        g_application_command_line_print(command_line, "%s\n", running_here_line().c_str());
        self->second_start(command_line_arguments(command_line));
        return 0;
    }
    if (!self->started_) {
        self->started_ = true;
        if (auto started = self->start(); !started) {
            self->setup_error_ = started.error();
            g_application_quit(G_APPLICATION(self->application_));
        }
    }
    return 0;
}

gboolean GtkFramework::on_ending_signal(gpointer data)
{
    static_cast<GtkFramework*>(data)->exit(0);
    return G_SOURCE_CONTINUE;
}

gboolean GtkFramework::on_hand_over(gint, GIOCondition, gpointer data)
{
    auto* self = static_cast<GtkFramework*>(data);
    if (auto arguments = self->local_guard_->accept_hand_over(running_here_line())) {
        self->second_start(*arguments);
    }
    return G_SOURCE_CONTINUE;
}

void GtkFramework::second_start(const std::vector<std::string>& arguments)
{
    if (config_.on_second_instance) {
        config_.on_second_instance(*this, arguments);
    }
}

std::expected<void, std::string> GtkFramework::start()
{
    // GTK's start-up made the X11 class the program name with a capital first letter; the
    // windows, not realised yet, take this one instead, the same as the menu entry's
    // StartupWMClass.
    if (g_application_id_is_valid(config_.application_id.c_str())) {
        gdk_set_program_class(config_.application_id.c_str());
    }
    const bool session_bus = g_application_get_dbus_connection(G_APPLICATION(application_)) != nullptr;
    web_context_ = create_web_context(config_, session_bus);
    for (const auto& window_config : config_.windows) {
        auto created = create_on_main(window_config);
        if (!created) {
            return std::unexpected(created.error());
        }
    }
    if (config_.setup) {
        return config_.setup(*this);
    }
    return {};
}

std::expected<std::shared_ptr<GtkAppWindow>, std::string> GtkFramework::create_on_main(const WindowConfig& config)
{
    if (config.label.empty()) {
        return std::unexpected("a window needs a label");
    }
    if (!web_context_) {
        return std::unexpected("the event loop is not running");
    }
    WebKitWebView* related = nullptr;
    {
        std::lock_guard lock(windows_mutex_);
        if (windows_.contains(config.label)) {
            return std::unexpected("a window with the label " + config.label + " already exists");
        }
        // Every window shares the web process of "main" (or of the first window).
        auto main = windows_.find("main");
        if (main != windows_.end()) {
            related = main->second->web_view();
        } else if (!windows_.empty()) {
            related = windows_.begin()->second->web_view();
        }
    }
    auto window = std::make_shared<GtkAppWindow>(*this, config);
    {
        std::lock_guard lock(windows_mutex_);
        windows_.emplace(config.label, window);
    }
    window->build(web_context_, related);
    return window;
}

std::expected<std::shared_ptr<Window>, std::string> GtkFramework::create_window(const WindowConfig& config)
{
    auto created = ask_main<std::expected<std::shared_ptr<GtkAppWindow>, std::string>>(
        *this, queue_, [this, config] { return create_on_main(config); });
    if (!created) {
        return std::unexpected("the program is ending");
    }
    if (!*created) {
        return std::unexpected(created->error());
    }
    return std::shared_ptr<Window>(**created);
}

std::shared_ptr<Window> GtkFramework::window(std::string_view label)
{
    std::lock_guard lock(windows_mutex_);
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second;
}

GtkWindow* GtkFramework::gtk_window_of(std::string_view label) const
{
    std::lock_guard lock(windows_mutex_);
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second->gtk_window();
}

std::vector<Monitor> GtkFramework::monitors() const
{
    auto self = const_cast<GtkFramework*>(this);
    return ask_main<std::vector<Monitor>>(*self, queue_, [] {
        std::vector<Monitor> list;
        GdkDisplay* display = gdk_display_get_default();
        const int count = display ? gdk_display_get_n_monitors(display) : 0;
        for (int index = 0; index < count; ++index) {
            list.push_back(monitor_of(gdk_display_get_monitor(display, index)));
        }
        return list;
    }).value_or(std::vector<Monitor>{});
}

std::optional<Monitor> GtkFramework::primary_monitor() const
{
    auto self = const_cast<GtkFramework*>(this);
    return ask_main<std::optional<Monitor>>(*self, queue_, []() -> std::optional<Monitor> {
        GdkDisplay* display = gdk_display_get_default();
        GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
        if (!monitor && display && gdk_display_get_n_monitors(display) > 0) {
            monitor = gdk_display_get_monitor(display, 0);
        }
        return monitor ? std::optional(monitor_of(monitor)) : std::nullopt;
    }).value_or(std::nullopt);
}

void GtkFramework::emit(std::string_view event, const Json& payload)
{
    run_on_main([this, event = std::string(event), payload] { bridge_->emit(event, payload); });
}

void GtkFramework::exit(int code)
{
    run_on_main([this, code] {
        exit_code_ = code;
        g_application_quit(G_APPLICATION(application_));
    });
}

void GtkFramework::run_on_main(std::function<void()> job)
{
    if (on_main_thread()) {
        job();
        return;
    }
    queue_->post(std::move(job));
}

std::expected<void, std::string> GtkFramework::open_url(std::string_view url) { return open_with_system(url); }

std::expected<void, std::string> GtkFramework::open_url_for(PageSession&, std::string_view url)
{
    return open_with_system(url);
}

std::expected<void, std::string> GtkFramework::restart()
{
    auto started = start_program_again(config_.arguments);
    if (!started) {
        return started;
    }
    exit(0);
    return {};
}

void GtkFramework::start_dragging(std::string_view window_label)
{
    std::lock_guard lock(windows_mutex_);
    if (auto it = windows_.find(window_label); it != windows_.end()) {
        it->second->start_dragging();
    }
}

void GtkFramework::toggle_maximize(std::string_view window_label)
{
    std::lock_guard lock(windows_mutex_);
    if (auto it = windows_.find(window_label); it != windows_.end()) {
        it->second->toggle_maximize();
    }
}

std::optional<Size> GtkFramework::inner_size(std::string_view window_label)
{
    std::lock_guard lock(windows_mutex_);
    auto it = windows_.find(window_label);
    return it == windows_.end() ? std::nullopt : it->second->inner_size();
}

void GtkFramework::window_event(GtkAppWindow& window, const WindowEvent& event)
{
    if (!config_.on_window_event) {
        return;
    }
    try {
        config_.on_window_event(*this, window, event);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "window event handler failed: %s\n", error.what());
    }
}

} // namespace vessa::platform::gui
