// The tray icon as a StatusNotifierItem on the session bus. The item and its menu are exported
// first, then the item asks for its own well-known name and registers with the watcher whenever
// one appears; the host reads the properties and listens for the New* signals.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include <gio/gio.h>
#include <unistd.h>

#include "desktop/gui/tray/dbus_menu.hpp"
#include "desktop/gui/tray/tray_icon.hpp"

namespace vessa::platform {
namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";

constexpr const char* kItemXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

GDBusInterfaceInfo* item_interface_info()
{
    // Parsed once and kept for the life of the process, as GDBus holds on to it.
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kItemXml, nullptr);
    return node->interfaces[0];
}

// The item's state. It lives on the main context's thread: every GDBus callback and every posted
// change runs there, so it needs no lock.
struct TrayState {
    TrayIconConfig config;
    tray_bus::DbusMenu menu;
    GMainContext* context = nullptr;
    GDBusConnection* connection = nullptr;
    std::string bus_name;
    guint item_registration = 0;
    guint menu_registration = 0;
    guint watch = 0;
    bool told_unavailable = false;

    explicit TrayState(TrayIconConfig given) : config(std::move(given)), menu(config.menu) {}

    void tell_unavailable(const std::string& why)
    {
        if (told_unavailable) {
            return;
        }
        told_unavailable = true;
        const std::string message = "no tray is available: " + why;
        if (config.on_unavailable) {
            config.on_unavailable(message);
        } else {
            std::fprintf(stderr, "%s\n", message.c_str());
        }
    }

    void emit(const char* signal)
    {
        if (connection != nullptr) {
            g_dbus_connection_emit_signal(connection, nullptr, kItemPath, kItemInterface, signal, nullptr, nullptr);
        }
    }
};

using WeakState = std::weak_ptr<TrayState>;

// Callbacks get a heap copy of a weak reference, freed by GDBus, so that a callback queued before
// the icon went away finds nothing instead of a freed state.
gpointer weak_data(const std::shared_ptr<TrayState>& state)
{
    return new WeakState(state);
}

void free_weak_data(gpointer data)
{
    delete static_cast<WeakState*>(data);
}

std::shared_ptr<TrayState> lock_state(gpointer data)
{
    return static_cast<WeakState*>(data)->lock();
}

// The SNI picture format: ARGB32 in network byte order.
GVariant* pixmap_variant(const TrayImage& image)
{
    GVariantBuilder pixmaps;
    g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
    const std::size_t pixels = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    if (image.width > 0 && image.height > 0 && image.rgba.size() == pixels * 4) {
        std::vector<std::uint8_t> argb(pixels * 4);
        for (std::size_t pixel = 0; pixel < pixels; ++pixel) {
            argb[pixel * 4] = image.rgba[pixel * 4 + 3];
            argb[pixel * 4 + 1] = image.rgba[pixel * 4];
            argb[pixel * 4 + 2] = image.rgba[pixel * 4 + 1];
            argb[pixel * 4 + 3] = image.rgba[pixel * 4 + 2];
        }
        GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
        g_variant_builder_add(&pixmaps, "(ii@ay)", image.width, image.height, bytes);
    }
    return g_variant_builder_end(&pixmaps);
}

GVariant* empty_pixmaps()
{
    return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
}

GVariant* item_property(TrayState& state, const char* name)
{
    const TrayIconConfig& config = state.config;
    if (std::strcmp(name, "Category") == 0) {
        return g_variant_new_string("ApplicationStatus");
    }
    if (std::strcmp(name, "Id") == 0) {
        return g_variant_new_string(config.id.c_str());
    }
    if (std::strcmp(name, "Title") == 0) {
        return g_variant_new_string(config.title.c_str());
    }
    if (std::strcmp(name, "Status") == 0) {
        return g_variant_new_string("Active");
    }
    if (std::strcmp(name, "WindowId") == 0) {
        return g_variant_new_int32(0);
    }
    if (std::strcmp(name, "IconPixmap") == 0) {
        return pixmap_variant(config.image);
    }
    if (std::strcmp(name, "OverlayIconPixmap") == 0 || std::strcmp(name, "AttentionIconPixmap") == 0) {
        return empty_pixmaps();
    }
    if (std::strcmp(name, "IconThemePath") == 0 || std::strcmp(name, "IconName") == 0
        || std::strcmp(name, "OverlayIconName") == 0 || std::strcmp(name, "AttentionIconName") == 0
        || std::strcmp(name, "AttentionMovieName") == 0) {
        return g_variant_new_string("");
    }
    if (std::strcmp(name, "ToolTip") == 0) {
        // The text goes in the tooltip's title: hosts take its description as markup, ours is plain.
        return g_variant_new("(s@a(iiay)ss)", "", empty_pixmaps(), config.tooltip.c_str(), "");
    }
    if (std::strcmp(name, "ItemIsMenu") == 0) {
        // False, so that a left click activates the item instead of opening the menu.
        return g_variant_new_boolean(FALSE);
    }
    if (std::strcmp(name, "Menu") == 0) {
        return g_variant_new_object_path(tray_bus::kMenuPath);
    }
    return nullptr;
}

void item_method_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
    GVariant*, GDBusMethodInvocation* invocation, gpointer data)
{
    std::shared_ptr<TrayState> state = lock_state(data);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (!state || !state->config.on_icon_event) {
        return;
    }
    if (std::strcmp(method, "Activate") == 0) {
        state->config.on_icon_event(TrayIconEvent::primary_click);
    } else if (std::strcmp(method, "SecondaryActivate") == 0) {
        state->config.on_icon_event(TrayIconEvent::secondary_click);
    } else if (std::strcmp(method, "ContextMenu") == 0) {
        state->config.on_icon_event(TrayIconEvent::context_menu);
    } else if (std::strcmp(method, "Scroll") == 0) {
        state->config.on_icon_event(TrayIconEvent::scroll);
    }
}

GVariant* item_get_property(GDBusConnection*, const char*, const char*, const char*, const char* name,
    GError** error, gpointer data)
{
    std::shared_ptr<TrayState> state = lock_state(data);
    GVariant* value = state ? item_property(*state, name) : nullptr;
    if (value == nullptr) {
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
    }
    return value;
}

void menu_method_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
{
    std::shared_ptr<TrayState> state = lock_state(data);
    if (!state) {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_FAILED, "the tray is gone");
        return;
    }
    state->menu.method_call(method, parameters, invocation, state->config.on_menu);
}

GVariant* menu_get_property(GDBusConnection*, const char*, const char*, const char*, const char* name,
    GError** error, gpointer data)
{
    std::shared_ptr<TrayState> state = lock_state(data);
    GVariant* value = state ? state->menu.property(name) : nullptr;
    if (value == nullptr) {
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
        return nullptr;
    }
    return value;
}

const GDBusInterfaceVTable kItemVtable{item_method_call, item_get_property, nullptr, {}};
const GDBusInterfaceVTable kMenuVtable{menu_method_call, menu_get_property, nullptr, {}};

void registered_with_watcher(GObject* source, GAsyncResult* result, gpointer data)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    std::shared_ptr<TrayState> state = lock_state(data);
    free_weak_data(data);
    if (reply != nullptr) {
        g_variant_unref(reply);
        return;
    }
    if (state) {
        state->tell_unavailable(std::string("the tray host refused the icon: ") + error->message);
    }
    g_error_free(error);
}

void watcher_appeared(GDBusConnection* connection, const char*, const char*, gpointer data)
{
    std::shared_ptr<TrayState> state = lock_state(data);
    if (!state) {
        return;
    }
    // A watcher that starts (or restarts) later forgets earlier items, so register every time.
    g_dbus_connection_call(connection, kWatcherName, "/StatusNotifierWatcher", kWatcherName,
        "RegisterStatusNotifierItem", g_variant_new("(s)", state->bus_name.c_str()), nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, registered_with_watcher, weak_data(state));
}

void watcher_vanished(GDBusConnection*, const char*, gpointer data)
{
    if (std::shared_ptr<TrayState> state = lock_state(data)) {
        state->tell_unavailable("no StatusNotifierWatcher on the session bus; the icon appears when a tray host starts");
    }
}

// The conventional name of an item; the unique connection name when it cannot be had.
std::string claim_bus_name(GDBusConnection* connection)
{
    static std::atomic<int> counter{0};
    const std::string wanted = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    constexpr guint32 kDoNotQueue = 4;
    GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", wanted.c_str(), kDoNotQueue),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    guint32 answer = 0;
    if (reply != nullptr) {
        g_variant_get(reply, "(u)", &answer);
        g_variant_unref(reply);
    }
    constexpr guint32 kPrimaryOwner = 1;
    return answer == kPrimaryOwner ? wanted : g_dbus_connection_get_unique_name(connection);
}

class StatusNotifierIcon final : public TrayIcon {
public:
    explicit StatusNotifierIcon(std::shared_ptr<TrayState> state)
        : state_(std::move(state)), id_(state_->config.id)
    {
    }

    ~StatusNotifierIcon() override
    {
        TrayState& state = *state_;
        if (state.watch != 0) {
            g_bus_unwatch_name(state.watch);
        }
        if (state.connection != nullptr) {
            if (state.item_registration != 0) {
                g_dbus_connection_unregister_object(state.connection, state.item_registration);
            }
            if (state.menu_registration != 0) {
                g_dbus_connection_unregister_object(state.connection, state.menu_registration);
            }
            // Without waiting for the answer: this may run while the program ends.
            if (state.bus_name != g_dbus_connection_get_unique_name(state.connection)) {
                g_dbus_connection_call(state.connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                    "org.freedesktop.DBus", "ReleaseName", g_variant_new("(s)", state.bus_name.c_str()), nullptr,
                    G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
            }
            g_object_unref(state.connection);
        }
        g_main_context_unref(state.context);
    }

    const std::string& id() const override { return id_; }

    std::string bus_name() const override { return state_->bus_name; }

    void set_tooltip(std::string text) override
    {
        post([text = std::move(text)](TrayState& state) mutable {
            state.config.tooltip = std::move(text);
            state.emit("NewToolTip");
        });
    }

    void set_image(TrayImage image) override
    {
        post([image = std::move(image)](TrayState& state) mutable {
            state.config.image = std::move(image);
            state.emit("NewIcon");
        });
    }

    void set_menu_text(std::string_view item_id, std::string text) override
    {
        post([item_id = std::string(item_id), text = std::move(text)](TrayState& state) mutable {
            const int bus_id = state.menu.set_text(item_id, std::move(text));
            if (bus_id != 0 && state.connection != nullptr) {
                state.menu.announce_change(state.connection, bus_id);
            }
        });
    }

private:
    struct Posted {
        WeakState state;
        std::function<void(TrayState&)> job;
    };

    // Runs `job` on the icon's context: at once when this thread owns it, else queued.
    void post(std::function<void(TrayState&)> job)
    {
        auto* posted = new Posted{state_, std::move(job)};
        g_main_context_invoke_full(
            state_->context, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                auto* entry = static_cast<Posted*>(data);
                if (std::shared_ptr<TrayState> state = entry->state.lock()) {
                    entry->job(*state);
                }
                return G_SOURCE_REMOVE;
            },
            posted, [](gpointer data) { delete static_cast<Posted*>(data); });
    }

    std::shared_ptr<TrayState> state_;
    std::string id_;
};

} // namespace

std::expected<std::shared_ptr<TrayIcon>, std::string> create_tray_icon(TrayIconConfig config)
{
    auto state = std::make_shared<TrayState>(std::move(config));
    state->context = g_main_context_ref_thread_default();
    auto icon = std::make_shared<StatusNotifierIcon>(state);

    GError* error = nullptr;
    state->connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (state->connection == nullptr) {
        // Without a session bus there is no tray host either; the application runs on without.
        state->tell_unavailable(std::string("no session bus: ") + error->message);
        g_error_free(error);
        return icon;
    }

    state->item_registration = g_dbus_connection_register_object(state->connection, kItemPath,
        item_interface_info(), &kItemVtable, weak_data(state), free_weak_data, &error);
    if (state->item_registration == 0) {
        std::string why = std::string("cannot export the tray icon: ") + error->message;
        g_error_free(error);
        return std::unexpected(std::move(why));
    }
    state->menu_registration = g_dbus_connection_register_object(state->connection, tray_bus::kMenuPath,
        tray_bus::DbusMenu::interface_info(), &kMenuVtable, weak_data(state), free_weak_data, &error);
    if (state->menu_registration == 0) {
        std::string why = std::string("cannot export the tray menu: ") + error->message;
        g_error_free(error);
        return std::unexpected(std::move(why));
    }

    state->bus_name = claim_bus_name(state->connection);
    state->watch = g_bus_watch_name_on_connection(state->connection, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
        watcher_appeared, watcher_vanished, weak_data(state), free_weak_data);
    return icon;
}

} // namespace vessa::platform
