// One window: a GtkWindow holding a WebKit web view. Page calls arrive as script messages with
// a reply (a Promise on the page); events and channel messages go to the page as script.
#include <atomic>

#include "desktop/app/page_request.hpp"
#include "desktop/app/page_shim.hpp"
#include "desktop/app/process_launch.hpp"
#include "desktop/gui/gtk_app.hpp"
#include "desktop/gui/render_node.hpp"

namespace vessa::platform::gui {

namespace {

constexpr std::string_view kPageOrigin = "vessa://app/";

class WebViewPage : public PageSession {
public:
    WebViewPage(std::string label, WebKitWebView* view, std::shared_ptr<MainQueue> queue)
        : PageSession(std::move(label)), view_(view), queue_(std::move(queue)), main_thread_(std::this_thread::get_id())
    {
    }

    // Hidden windows too: evaluating script does not need the view on screen.
    void deliver(const std::string& message) override
    {
        if (!alive()) {
            return;
        }
        const std::string script = "window.__VESSA_RECEIVE__ && window.__VESSA_RECEIVE__(" + message + ")";
        webkit_web_view_evaluate_javascript(
            view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr, nullptr, nullptr);
    }

    void deliver_from_any_thread(std::string message) override
    {
        if (std::this_thread::get_id() == main_thread_) {
            deliver(message);
            return;
        }
        queue_->post([weak = weak_from_this(), message = std::move(message)] {
            if (auto page = weak.lock()) {
                page->deliver(message);
            }
        });
    }

private:
    WebKitWebView* view_;
    std::shared_ptr<MainQueue> queue_;
    std::thread::id main_thread_;
};

// Answers one script message. The page's promise resolves with the envelope text, which the shim
// unwraps, so that a rejection carries the command's own error value and not just a message.
class ScriptReply : public Reply {
public:
    ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context, std::shared_ptr<MainQueue> queue)
        : reply_(webkit_script_message_reply_ref(reply)),
          context_(JSC_CONTEXT(g_object_ref(context))),
          queue_(std::move(queue)),
          main_thread_(std::this_thread::get_id())
    {
    }

    ~ScriptReply() override
    {
        auto release = [reply = reply_, context = context_] {
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        };
        if (std::this_thread::get_id() == main_thread_) {
            release();
        } else {
            queue_->post(release);
        }
    }

    void resolve(Json value) override { answer(true, std::move(value)); }
    void reject(Json value) override { answer(false, std::move(value)); }

private:
    void answer(bool ok, Json value)
    {
        if (answered_.exchange(true)) {
            return;
        }
        Json envelope = {{"ok", ok}, {ok ? "value" : "error", std::move(value)}};
        auto send = [reply = webkit_script_message_reply_ref(reply_), context = JSC_CONTEXT(g_object_ref(context_)),
                        text = json::compact(envelope)] {
            JSCValue* result = jsc_value_new_string(context, text.c_str());
            webkit_script_message_reply_return_value(reply, result);
            g_object_unref(result);
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        };
        if (std::this_thread::get_id() == main_thread_) {
            send();
        } else {
            queue_->post(send);
        }
    }

    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
    std::shared_ptr<MainQueue> queue_;
    std::thread::id main_thread_;
    std::atomic<bool> answered_{false};
};

bool is_page_address(const char* uri)
{
    return uri && std::string_view(uri).starts_with(kPageOrigin);
}

} // namespace

GtkAppWindow::GtkAppWindow(GtkFramework& framework, const WindowConfig& config)
    : framework_(framework), config_(config)
{
}

GtkAppWindow::~GtkAppWindow() = default;

void GtkAppWindow::build(WebKitWebContext* context, WebKitWebView* related)
{
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    // A window of the application carries its id (_GTK_APPLICATION_ID on X11, the app id on
    // Wayland), by which the desktop ties it to the menu entry.
    gtk_window_set_application(window_, framework_.application());
    gtk_window_set_title(window_, config_.title.c_str());
    gtk_window_set_default_size(window_, config_.size.width, config_.size.height);
    gtk_window_set_resizable(window_, config_.resizable);
    if (!config_.resizable) {
        // A window that cannot be resized takes its content's request as its size, and a web
        // view asks for almost nothing: pin the request to the size asked for.
        gtk_widget_set_size_request(GTK_WIDGET(window_), config_.size.width, config_.size.height);
    }
    gtk_window_set_decorated(window_, config_.decorations);
    gtk_window_set_keep_above(window_, config_.always_on_top);
    gtk_window_set_skip_taskbar_hint(window_, config_.skip_taskbar);
    gtk_window_set_accept_focus(window_, TRUE);
    gtk_window_set_focus_on_map(window_, config_.focus);
    if (config_.min_size) {
        GdkGeometry geometry{};
        geometry.min_width = config_.min_size->width;
        geometry.min_height = config_.min_size->height;
        gtk_window_set_geometry_hints(window_, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }
    if (config_.position) {
        const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
        gtk_window_move(window_, config_.position->x / scale, config_.position->y / scale);
    }
    if (config_.transparent) {
        GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window_));
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) {
            gtk_widget_set_visual(GTK_WIDGET(window_), visual);
        }
        gtk_widget_set_app_paintable(GTK_WIDGET(window_), TRUE);
    }

    content_ = webkit_user_content_manager_new();
    const std::string shim = page_shim_script(PageTransport::webkit, config_.label, framework_.config().page_build);
    WebKitUserScript* script = webkit_user_script_new(shim.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_, script);
    webkit_user_script_unref(script);
    g_signal_connect(content_, "script-message-with-reply-received::vessa", G_CALLBACK(on_script_message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(
        content_, std::string(kScriptMessageHandler).c_str(), nullptr);

    // Without a graphics card WebKit composites in software, and every frame of any animation then
    // composites the whole window again: about twice the work of painting only what moved, which
    // is what it does with compositing off. Every view is made with the same policy, so that the
    // related ones can share the first one's web process.
    WebKitSettings* settings = webkit_settings_new();
    if (!has_render_node()) {
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    // Views related to the first one share its web process instead of starting their own.
    if (related) {
        web_view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings", settings,
            "user-content-manager", content_, nullptr));
    } else {
        web_view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings,
            "user-content-manager", content_, nullptr));
    }
    g_object_unref(settings);
    if (config_.transparent) {
        GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(web_view_, &clear);
    }
    g_signal_connect(web_view_, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(web_view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(web_view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);

    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(web_view_));
    gtk_widget_show(GTK_WIDGET(web_view_));
    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
    g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
    g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_out), this);

    std::string path = config_.path.empty() ? "/" : config_.path;
    if (!path.starts_with("/")) {
        path.insert(0, "/");
    }
    webkit_web_view_load_uri(web_view_, (std::string("vessa://app") + path).c_str());
    if (config_.visible) {
        show();
        if (config_.focus) {
            set_focus();
        }
    }
    refresh_snapshot();
}

void GtkAppWindow::destroy()
{
    if (page_) {
        framework_.bridge().remove_page(*page_);
        page_.reset();
    }
    if (window_) {
        g_signal_handlers_disconnect_by_data(window_, this);
        g_signal_handlers_disconnect_by_data(web_view_, this);
        g_signal_handlers_disconnect_by_data(content_, this);
        gtk_widget_destroy(GTK_WIDGET(window_));
        g_object_unref(content_);
        window_ = nullptr;
        web_view_ = nullptr;
        content_ = nullptr;
    }
}

void GtkAppWindow::refresh_snapshot()
{
    WindowSnapshot snapshot;
    GtkWidget* widget = GTK_WIDGET(window_);
    const int scale = gtk_widget_get_scale_factor(widget);
    snapshot.visible = gtk_widget_get_visible(widget);
    snapshot.scale_factor = scale;
    if (GdkWindow* surface = gtk_widget_get_window(widget); surface && snapshot.visible) {
        GdkRectangle frame{};
        gdk_window_get_frame_extents(surface, &frame);
        snapshot.position = Position{frame.x * scale, frame.y * scale};
        snapshot.size = Size{frame.width * scale, frame.height * scale};
        if (GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(surface), surface)) {
            GdkRectangle area{};
            gdk_monitor_get_geometry(monitor, &area);
            const int monitor_scale = gdk_monitor_get_scale_factor(monitor);
            const char* model = gdk_monitor_get_model(monitor);
            snapshot.monitor = Monitor{model ? model : "",
                Position{area.x * monitor_scale, area.y * monitor_scale},
                Size{area.width * monitor_scale, area.height * monitor_scale}, static_cast<double>(monitor_scale)};
        }
    } else {
        int width = 0;
        int height = 0;
        gtk_window_get_size(window_, &width, &height);
        snapshot.size = Size{width * scale, height * scale};
    }
    std::lock_guard lock(snapshot_mutex_);
    snapshot_ = snapshot;
}

void GtkAppWindow::show()
{
    framework_.run_on_main([self = shared_from_this()] {
        if (!self->window_) {
            return;
        }
        gtk_widget_show(GTK_WIDGET(self->window_));
        self->refresh_snapshot();
    });
}

void GtkAppWindow::hide()
{
    framework_.run_on_main([self = shared_from_this()] {
        if (!self->window_) {
            return;
        }
        gtk_widget_hide(GTK_WIDGET(self->window_));
        self->refresh_snapshot();
    });
}

void GtkAppWindow::set_focus()
{
    framework_.run_on_main([self = shared_from_this()] {
        if (self->window_) {
            gtk_window_present(self->window_);
        }
    });
}

void GtkAppWindow::unminimize()
{
    framework_.run_on_main([self = shared_from_this()] {
        if (self->window_) {
            gtk_window_deiconify(self->window_);
        }
    });
}

void GtkAppWindow::set_always_on_top(bool on_top)
{
    framework_.run_on_main([self = shared_from_this(), on_top] {
        if (self->window_) {
            gtk_window_set_keep_above(self->window_, on_top);
        }
    });
}

void GtkAppWindow::set_position(Position physical)
{
    framework_.run_on_main([self = shared_from_this(), physical] {
        if (!self->window_) {
            return;
        }
        // GTK places windows in logical pixels.
        const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(self->window_));
        gtk_window_move(self->window_, physical.x / scale, physical.y / scale);
        self->refresh_snapshot();
    });
}

void GtkAppWindow::set_size(Size logical)
{
    framework_.run_on_main([self = shared_from_this(), logical] {
        if (self->window_) {
            gtk_window_resize(self->window_, logical.width, logical.height);
            self->refresh_snapshot();
        }
    });
}

bool GtkAppWindow::is_visible() const
{
    std::lock_guard lock(snapshot_mutex_);
    return snapshot_.visible;
}

std::optional<Position> GtkAppWindow::outer_position() const
{
    std::lock_guard lock(snapshot_mutex_);
    return snapshot_.position;
}

std::optional<Size> GtkAppWindow::outer_size() const
{
    std::lock_guard lock(snapshot_mutex_);
    return snapshot_.size;
}

std::optional<Monitor> GtkAppWindow::current_monitor() const
{
    std::lock_guard lock(snapshot_mutex_);
    return snapshot_.monitor;
}

double GtkAppWindow::scale_factor() const
{
    std::lock_guard lock(snapshot_mutex_);
    return snapshot_.scale_factor;
}

std::optional<Size> GtkAppWindow::inner_size() const
{
    if (!web_view_) {
        return std::nullopt;
    }
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(web_view_));
    return Size{gtk_widget_get_allocated_width(GTK_WIDGET(web_view_)) * scale,
        gtk_widget_get_allocated_height(GTK_WIDGET(web_view_)) * scale};
}

void GtkAppWindow::start_dragging()
{
    if (!window_) {
        return;
    }
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) {
        return;
    }
    int x = 0;
    int y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(window_, 1, x, y, GDK_CURRENT_TIME);
}

void GtkAppWindow::toggle_maximize()
{
    if (!window_) {
        return;
    }
    if (gtk_window_is_maximized(window_)) {
        gtk_window_unmaximize(window_);
    } else {
        gtk_window_maximize(window_);
    }
}

void GtkAppWindow::page_committed()
{
    if (page_) {
        framework_.bridge().remove_page(*page_);
        page_.reset();
    }
    if (!is_page_address(webkit_web_view_get_uri(web_view_))) {
        return;
    }
    page_ = std::make_shared<WebViewPage>(config_.label, web_view_, framework_.queue());
    framework_.bridge().add_page(page_);
}

void GtkAppWindow::script_message(JSCValue* value, WebKitScriptMessageReply* reply)
{
    auto answer = std::make_shared<ScriptReply>(reply, jsc_value_get_context(value), framework_.queue());
    // Calls are taken only from our own pages, whatever a page in this view might have become.
    if (!page_ || !is_page_address(webkit_web_view_get_uri(web_view_))) {
        answer->reject("Calls are accepted only from Vessa's own pages");
        return;
    }
    if (!jsc_value_is_string(value)) {
        answer->reject("invalid request: not a text");
        return;
    }
    gchar* text = jsc_value_to_string(value);
    auto request = parse_page_request(text);
    g_free(text);
    if (!request) {
        answer->reject(request.error());
        return;
    }
    framework_.bridge().handle(page_, std::move(*request), answer);
}

gboolean GtkAppWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data)
{
    auto* self = static_cast<GtkAppWindow*>(data);
    // Closing never ends the program: the application hears of it and the window is hidden.
    auto keep = self->shared_from_this();
    self->framework_.window_event(*self, WindowEvent{WindowEventKind::close_requested, {}, {}});
    if (self->window_) {
        gtk_widget_hide(GTK_WIDGET(self->window_));
        self->refresh_snapshot();
    }
    return TRUE;
}

gboolean GtkAppWindow::on_configure(GtkWidget*, GdkEventConfigure*, gpointer data)
{
    auto* self = static_cast<GtkAppWindow*>(data);
    self->refresh_snapshot();
    const WindowSnapshot snapshot = [&] {
        std::lock_guard lock(self->snapshot_mutex_);
        return self->snapshot_;
    }();
    if (snapshot.position && *snapshot.position != self->last_position_) {
        self->last_position_ = *snapshot.position;
        self->framework_.window_event(*self, WindowEvent{WindowEventKind::moved, *snapshot.position, {}});
    }
    if (snapshot.size && *snapshot.size != self->last_size_) {
        self->last_size_ = *snapshot.size;
        self->framework_.window_event(*self, WindowEvent{WindowEventKind::resized, {}, *snapshot.size});
    }
    return FALSE;
}

gboolean GtkAppWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer data)
{
    auto* self = static_cast<GtkAppWindow*>(data);
    self->framework_.window_event(*self, WindowEvent{WindowEventKind::focused, {}, {}});
    self->framework_.bridge().emit_to(self->label(), "window:focus", nullptr);
    return FALSE;
}

gboolean GtkAppWindow::on_focus_out(GtkWidget*, GdkEvent*, gpointer data)
{
    auto* self = static_cast<GtkAppWindow*>(data);
    self->framework_.window_event(*self, WindowEvent{WindowEventKind::unfocused, {}, {}});
    self->framework_.bridge().emit_to(self->label(), "window:blur", nullptr);
    return FALSE;
}

void GtkAppWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data)
{
    if (event == WEBKIT_LOAD_COMMITTED) {
        static_cast<GtkAppWindow*>(data)->page_committed();
    }
}

gboolean GtkAppWindow::on_decide_policy(
    WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer)
{
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        return FALSE;
    }
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_page_address(uri)) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    // Anything else leaves Vessa: a link the user followed opens in the user's own browser, and
    // nothing at all happens for other addresses.
    if (uri && webkit_navigation_action_is_user_gesture(action) && is_openable_url(uri)) {
        (void)open_with_system(uri);
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

void GtkAppWindow::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer data)
{
    // A crashed or killed web process leaves an empty window: load the page again.
    auto* self = static_cast<GtkAppWindow*>(data);
    if (self->page_) {
        self->framework_.bridge().remove_page(*self->page_);
        self->page_.reset();
    }
    webkit_web_view_reload(view);
}

gboolean GtkAppWindow::on_script_message(
    WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data)
{
    static_cast<GtkAppWindow*>(data)->script_message(value, reply);
    return TRUE;
}

} // namespace vessa::platform::gui
