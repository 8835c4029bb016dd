// Helpers for tests that talk to the tray over the session bus: a thread running a GLib main
// context, a minimal StatusNotifierWatcher (the part of a tray host the item talks to), and a
// client on its own connection that reads the item and its menu as a host would.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "tests/support/eventually.hpp"

namespace vessa::test {

// A thread iterating its own main context; `run` executes a job there with the context as the
// thread-default one, as the application's main thread would.
class MainLoopThread {
public:
    MainLoopThread()
        : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)), thread_([this] {
              g_main_context_push_thread_default(context_);
              g_main_loop_run(loop_);
              g_main_context_pop_thread_default(context_);
          })
    {
    }

    ~MainLoopThread()
    {
        run([this] { g_main_loop_quit(loop_); });
        thread_.join();
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }

    MainLoopThread(const MainLoopThread&) = delete;
    MainLoopThread& operator=(const MainLoopThread&) = delete;

    template <class Job>
    auto run(Job job) -> decltype(job())
    {
        using Result = decltype(job());
        std::packaged_task<Result()> task(std::move(job));
        auto done = task.get_future();
        auto* posted = new std::packaged_task<Result()>(std::move(task));
        g_main_context_invoke_full(
            context_, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                (*static_cast<std::packaged_task<Result()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            posted, [](gpointer data) { delete static_cast<std::packaged_task<Result()>*>(data); });
        return done.get();
    }

private:
    GMainContext* context_;
    GMainLoop* loop_;
    std::thread thread_;
};

inline GDBusConnection* new_session_connection()
{
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    EXPECT_NE(address, nullptr) << (error ? error->message : "");
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(address,
        static_cast<GDBusConnectionFlags>(
            G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    EXPECT_NE(connection, nullptr) << (error ? error->message : "");
    g_free(address);
    if (error != nullptr) {
        g_error_free(error);
    }
    return connection;
}

// Owns org.kde.StatusNotifierWatcher on its own connection and records every item that
// registers. Destroying it drops the name, as a tray host that quits would.
class FakeWatcher {
public:
    FakeWatcher()
    {
        loop_.run([this] {
            connection_ = new_session_connection();
            static const char* xml = R"(<node><interface name="org.kde.StatusNotifierWatcher">
                <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
                <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
                <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
                <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
                <property name="ProtocolVersion" type="i" access="read"/>
              </interface></node>)";
            node_ = g_dbus_node_info_new_for_xml(xml, nullptr);
            static const GDBusInterfaceVTable vtable{
                [](GDBusConnection*, const char* sender, const char*, const char*, const char* method,
                    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
                    auto* self = static_cast<FakeWatcher*>(data);
                    if (std::string(method) == "RegisterStatusNotifierItem") {
                        const char* service = nullptr;
                        g_variant_get(parameters, "(&s)", &service);
                        std::lock_guard guard(self->lock_);
                        self->registered_.push_back(service);
                        self->senders_.push_back(sender);
                    }
                    g_dbus_method_invocation_return_value(invocation, nullptr);
                },
                [](GDBusConnection*, const char*, const char*, const char*, const char* name, GError**,
                    gpointer) -> GVariant* {
                    if (std::string(name) == "IsStatusNotifierHostRegistered") {
                        return g_variant_new_boolean(TRUE);
                    }
                    if (std::string(name) == "ProtocolVersion") {
                        return g_variant_new_int32(0);
                    }
                    return g_variant_new_strv(nullptr, 0);
                },
                nullptr, {}};
            registration_ = g_dbus_connection_register_object(
                connection_, "/StatusNotifierWatcher", node_->interfaces[0], &vtable, this, nullptr, nullptr);
            GVariant* reply = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u),
                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
            guint32 answer = 0;
            if (reply != nullptr) {
                g_variant_get(reply, "(u)", &answer);
                g_variant_unref(reply);
            }
            EXPECT_EQ(answer, 1u) << "the watcher name is taken";
        });
    }

    ~FakeWatcher()
    {
        loop_.run([this] {
            g_dbus_connection_unregister_object(connection_, registration_);
            g_dbus_connection_close_sync(connection_, nullptr, nullptr);
            g_object_unref(connection_);
            g_dbus_node_info_unref(node_);
        });
    }

    std::vector<std::string> registered() const
    {
        std::lock_guard guard(lock_);
        return registered_;
    }

private:
    MainLoopThread loop_;
    GDBusConnection* connection_ = nullptr;
    GDBusNodeInfo* node_ = nullptr;
    guint registration_ = 0;
    mutable std::mutex lock_;
    std::vector<std::string> registered_;
    std::vector<std::string> senders_;
};

// Reads and drives a tray item as a tray host would, on its own connection.
class TrayHostClient {
public:
    explicit TrayHostClient(std::string bus_name) : bus_name_(std::move(bus_name))
    {
        connection_ = new_session_connection();
        // Only the item's own signals count: desktop tests run side by side on one session bus, and
        // their tray items announce their changes to every connection.
        GVariant* owner = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus", "GetNameOwner", g_variant_new("(s)", bus_name_.c_str()), G_VARIANT_TYPE("(s)"),
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (owner != nullptr) {
            const char* unique = nullptr;
            g_variant_get(owner, "(&s)", &unique);
            owner_ = unique;
            g_variant_unref(owner);
        } else {
            ADD_FAILURE() << "no owner of " << bus_name_;
        }
        loop_.run([this] {
            subscription_ = g_dbus_connection_signal_subscribe(connection_, owner_.c_str(), nullptr, nullptr, nullptr,
                nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                [](GDBusConnection*, const char*, const char*, const char*, const char* signal, GVariant*,
                    gpointer data) {
                    auto* self = static_cast<TrayHostClient*>(data);
                    std::lock_guard guard(self->lock_);
                    self->signals_.push_back(signal);
                },
                this, nullptr);
        });
        // The subscription's match rule goes to the bus without waiting for it, and the bus routes no
        // signal to us before it has read the rule. It reads a connection's messages in order, so once
        // a call sent after the rule is answered, no signal sent from now on can be missed.
        GVariant* id = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus", "GetId", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (id != nullptr) {
            g_variant_unref(id);
        }
    }

    ~TrayHostClient()
    {
        loop_.run([this] { g_dbus_connection_signal_unsubscribe(connection_, subscription_); });
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
    }

    // A new reference, or nullptr with the error in `failure`.
    GVariant* call(const char* path, const char* interface, const char* method, GVariant* parameters,
        std::string* failure = nullptr)
    {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(connection_, bus_name_.c_str(), path, interface, method,
            parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        if (reply == nullptr) {
            if (failure != nullptr) {
                *failure = error->message;
            } else {
                ADD_FAILURE() << method << ": " << error->message;
            }
            g_error_free(error);
        }
        return reply;
    }

    // The value of an item property, as a new reference.
    GVariant* item_property(const char* name)
    {
        GVariant* reply = call("/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", "org.kde.StatusNotifierItem", name));
        if (reply == nullptr) {
            return nullptr;
        }
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        g_variant_unref(reply);
        return value;
    }

    std::string string_property(const char* name)
    {
        GVariant* value = item_property(name);
        if (value == nullptr) {
            return {};
        }
        std::string text;
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) || g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH)) {
            text = g_variant_get_string(value, nullptr);
        } else {
            gchar* printed = g_variant_print(value, FALSE);
            text = printed;
            g_free(printed);
        }
        g_variant_unref(value);
        return text;
    }

    std::string tooltip()
    {
        GVariant* value = item_property("ToolTip");
        if (value == nullptr) {
            return {};
        }
        const char* title = nullptr;
        g_variant_get(value, "(&s@a(iiay)&s&s)", nullptr, nullptr, &title, nullptr);
        std::string text = title;
        g_variant_unref(value);
        return text;
    }

    struct Pixmap {
        int width = 0;
        int height = 0;
        std::vector<std::uint8_t> argb;
    };

    std::vector<Pixmap> icon_pixmaps()
    {
        std::vector<Pixmap> pixmaps;
        GVariant* value = item_property("IconPixmap");
        if (value == nullptr) {
            return pixmaps;
        }
        GVariantIter iter;
        g_variant_iter_init(&iter, value);
        gint32 width = 0;
        gint32 height = 0;
        GVariant* bytes = nullptr;
        while (g_variant_iter_next(&iter, "(ii@ay)", &width, &height, &bytes)) {
            gsize size = 0;
            const auto* data = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(bytes, &size, 1));
            pixmaps.push_back({width, height, {data, data + size}});
            g_variant_unref(bytes);
        }
        g_variant_unref(value);
        return pixmaps;
    }

    void activate() { drop(call("/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate", g_variant_new("(ii)", 0, 0))); }
    void secondary_activate()
    {
        drop(call("/StatusNotifierItem", "org.kde.StatusNotifierItem", "SecondaryActivate", g_variant_new("(ii)", 0, 0)));
    }

    struct MenuEntry {
        int id = 0;
        std::string label;
        std::string type;
        bool enabled = true;
    };

    // The root's children as the host would show them.
    std::vector<MenuEntry> menu(std::uint32_t* revision = nullptr)
    {
        std::vector<MenuEntry> entries;
        GVariant* reply = call("/MenuBar", "com.canonical.dbusmenu", "GetLayout",
            g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
        if (reply == nullptr) {
            return entries;
        }
        guint32 layout_revision = 0;
        GVariant* root = nullptr;
        g_variant_get(reply, "(u@(ia{sv}av))", &layout_revision, &root);
        if (revision != nullptr) {
            *revision = layout_revision;
        }
        GVariant* children = g_variant_get_child_value(root, 2);
        for (gsize index = 0; index < g_variant_n_children(children); ++index) {
            GVariant* boxed = g_variant_get_child_value(children, index);
            GVariant* child = g_variant_get_variant(boxed);
            MenuEntry entry;
            GVariant* properties = nullptr;
            g_variant_get(child, "(i@a{sv}av)", &entry.id, &properties, nullptr);
            const char* text = nullptr;
            if (g_variant_lookup(properties, "label", "&s", &text)) {
                entry.label = text;
            }
            if (g_variant_lookup(properties, "type", "&s", &text)) {
                entry.type = text;
            }
            gboolean enabled = TRUE;
            if (g_variant_lookup(properties, "enabled", "b", &enabled)) {
                entry.enabled = enabled != FALSE;
            }
            entries.push_back(entry);
            g_variant_unref(properties);
            g_variant_unref(child);
            g_variant_unref(boxed);
        }
        g_variant_unref(children);
        g_variant_unref(root);
        g_variant_unref(reply);
        return entries;
    }

    // A click on menu item `id`, as the host sends it.
    void click(int id)
    {
        drop(call("/MenuBar", "com.canonical.dbusmenu", "Event",
            g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u)));
    }

    std::size_t signal_count(const std::string& name) const
    {
        std::lock_guard guard(lock_);
        std::size_t count = 0;
        for (const std::string& signal : signals_) {
            count += signal == name ? 1 : 0;
        }
        return count;
    }

private:
    static void drop(GVariant* reply)
    {
        if (reply != nullptr) {
            g_variant_unref(reply);
        }
    }

    std::string bus_name_;
    std::string owner_;
    MainLoopThread loop_;
    GDBusConnection* connection_ = nullptr;
    guint subscription_ = 0;
    mutable std::mutex lock_;
    std::vector<std::string> signals_;
};

} // namespace vessa::test
