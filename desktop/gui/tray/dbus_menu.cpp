#include "desktop/gui/tray/dbus_menu.hpp"

#include <cstring>

namespace vessa::platform::tray_bus {
namespace {

constexpr const char* kMenuXml = R"xml(<node>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg type="i" name="parentId" direction="in"/>
      <arg type="i" name="recursionDepth" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="u" name="revision" direction="out"/>
      <arg type="(ia{sv}av)" name="layout" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="a(ia{sv})" name="properties" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="name" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="Event">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="eventId" direction="in"/>
      <arg type="v" name="data" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg type="a(isvu)" name="events" direction="in"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg type="i" name="id" direction="in"/>
      <arg type="b" name="needUpdate" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="ai" name="updatesNeeded" direction="out"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg type="a(ia{sv})" name="updatedProps"/>
      <arg type="a(ias)" name="removedProps"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg type="u" name="revision"/>
      <arg type="i" name="parent"/>
    </signal>
    <signal name="ItemActivationRequested">
      <arg type="i" name="id"/>
      <arg type="u" name="timestamp"/>
    </signal>
  </interface>
</node>)xml";

// dbusmenu labels take "_" as the mnemonic mark; ours are plain text.
std::string menu_label(std::string_view text)
{
    std::string label;
    for (char character : text) {
        label.push_back(character);
        if (character == '_') {
            label.push_back('_');
        }
    }
    return label;
}

// Whether property `name` is asked for; an empty list asks for all.
bool wanted_property(GVariant* wanted, const char* name)
{
    if (wanted == nullptr || g_variant_n_children(wanted) == 0) {
        return true;
    }
    GVariantIter iter;
    g_variant_iter_init(&iter, wanted);
    const char* candidate = nullptr;
    while (g_variant_iter_next(&iter, "&s", &candidate)) {
        if (std::strcmp(candidate, name) == 0) {
            return true;
        }
    }
    return false;
}

void add_property(GVariantBuilder* builder, GVariant* wanted, const char* name, GVariant* value)
{
    if (wanted_property(wanted, name)) {
        g_variant_builder_add(builder, "{sv}", name, value);
    } else {
        g_variant_unref(g_variant_ref_sink(value));
    }
}

} // namespace

DbusMenu::DbusMenu(std::vector<TrayMenuItem> items) : items_(std::move(items)) {}

GDBusInterfaceInfo* DbusMenu::interface_info()
{
    // Parsed once and kept for the life of the process, as GDBus holds on to it.
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kMenuXml, nullptr);
    return node->interfaces[0];
}

const TrayMenuItem* DbusMenu::item(int bus_id) const
{
    if (bus_id < 1 || static_cast<std::size_t>(bus_id) > items_.size()) {
        return nullptr;
    }
    return &items_[static_cast<std::size_t>(bus_id - 1)];
}

GVariant* DbusMenu::item_properties(int bus_id, GVariant* wanted) const
{
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    if (bus_id == 0) {
        add_property(&builder, wanted, "children-display", g_variant_new_string("submenu"));
    } else if (const TrayMenuItem* entry = item(bus_id)) {
        if (entry->separator) {
            add_property(&builder, wanted, "type", g_variant_new_string("separator"));
        } else {
            add_property(&builder, wanted, "label", g_variant_new_string(menu_label(entry->text).c_str()));
            if (!entry->enabled) {
                add_property(&builder, wanted, "enabled", g_variant_new_boolean(FALSE));
            }
        }
    }
    return g_variant_builder_end(&builder);
}

GVariant* DbusMenu::layout(int bus_id, int depth, GVariant* wanted) const
{
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    if (bus_id == 0 && depth != 0) {
        for (std::size_t index = 0; index < items_.size(); ++index) {
            GVariant* child = layout(static_cast<int>(index + 1), depth - 1, wanted);
            g_variant_builder_add(&children, "v", child);
        }
    }
    return g_variant_new("(i@a{sv}av)", bus_id, item_properties(bus_id, wanted), &children);
}

void DbusMenu::method_call(const char* method, GVariant* parameters, GDBusMethodInvocation* invocation,
    const std::function<void(const std::string&)>& on_clicked) const
{
    const auto unknown_id = [invocation](int bus_id) {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
            "no menu item with id %d", bus_id);
    };
    const auto known = [this](int bus_id) { return bus_id == 0 || item(bus_id) != nullptr; };

    if (std::strcmp(method, "GetLayout") == 0) {
        gint32 parent = 0;
        gint32 depth = 0;
        GVariant* wanted = nullptr;
        g_variant_get(parameters, "(ii@as)", &parent, &depth, &wanted);
        if (!known(parent)) {
            g_variant_unref(wanted);
            unknown_id(parent);
            return;
        }
        GVariant* tree = layout(parent, depth, wanted);
        g_variant_unref(wanted);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u@(ia{sv}av))", revision_, tree));
    } else if (std::strcmp(method, "GetGroupProperties") == 0) {
        GVariant* ids = nullptr;
        GVariant* wanted = nullptr;
        g_variant_get(parameters, "(@ai@as)", &ids, &wanted);
        GVariantBuilder result;
        g_variant_builder_init(&result, G_VARIANT_TYPE("a(ia{sv})"));
        const auto add = [&](int bus_id) {
            g_variant_builder_add(&result, "(i@a{sv})", bus_id, item_properties(bus_id, wanted));
        };
        if (g_variant_n_children(ids) == 0) {
            for (int bus_id = 0; bus_id <= static_cast<int>(items_.size()); ++bus_id) {
                add(bus_id);
            }
        } else {
            GVariantIter iter;
            g_variant_iter_init(&iter, ids);
            gint32 bus_id = 0;
            while (g_variant_iter_next(&iter, "i", &bus_id)) {
                if (known(bus_id)) {
                    add(bus_id);
                }
            }
        }
        g_variant_unref(ids);
        g_variant_unref(wanted);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&result)));
    } else if (std::strcmp(method, "GetProperty") == 0) {
        gint32 bus_id = 0;
        const char* name = nullptr;
        g_variant_get(parameters, "(i&s)", &bus_id, &name);
        GVariant* properties = item_properties(bus_id, nullptr);
        g_variant_ref_sink(properties);
        GVariant* value = g_variant_lookup_value(properties, name, nullptr);
        g_variant_unref(properties);
        if (value == nullptr) {
            g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                "menu item %d has no property %s", bus_id, name);
            return;
        }
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
        g_variant_unref(value);
    } else if (std::strcmp(method, "Event") == 0 || std::strcmp(method, "EventGroup") == 0) {
        const auto handle = [&](int bus_id, const char* event_id) {
            const TrayMenuItem* entry = item(bus_id);
            if (entry != nullptr && std::strcmp(event_id, "clicked") == 0 && entry->enabled && !entry->separator
                && on_clicked) {
                on_clicked(entry->id);
            }
        };
        if (std::strcmp(method, "Event") == 0) {
            gint32 bus_id = 0;
            const char* event_id = nullptr;
            g_variant_get(parameters, "(i&svu)", &bus_id, &event_id, nullptr, nullptr);
            if (!known(bus_id)) {
                unknown_id(bus_id);
                return;
            }
            // Answer before acting: the action may close or quit, and the host waits for us.
            g_dbus_method_invocation_return_value(invocation, nullptr);
            handle(bus_id, event_id);
            return;
        }
        GVariant* events = nullptr;
        g_variant_get(parameters, "(@a(isvu))", &events);
        GVariantBuilder errors;
        g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
        std::vector<std::pair<int, std::string>> accepted;
        GVariantIter iter;
        g_variant_iter_init(&iter, events);
        gint32 bus_id = 0;
        const char* event_id = nullptr;
        while (g_variant_iter_next(&iter, "(i&svu)", &bus_id, &event_id, nullptr, nullptr)) {
            if (known(bus_id)) {
                accepted.emplace_back(bus_id, event_id);
            } else {
                g_variant_builder_add(&errors, "i", bus_id);
            }
        }
        g_variant_unref(events);
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ai)", g_variant_builder_end(&errors)));
        for (const auto& [accepted_id, accepted_event] : accepted) {
            handle(accepted_id, accepted_event.c_str());
        }
    } else if (std::strcmp(method, "AboutToShow") == 0) {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
    } else if (std::strcmp(method, "AboutToShowGroup") == 0) {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ai@ai)",
            g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0), g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
    } else {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
            "unknown method %s", method);
    }
}

GVariant* DbusMenu::property(const char* name) const
{
    if (std::strcmp(name, "Version") == 0) {
        return g_variant_ref_sink(g_variant_new_uint32(3));
    }
    if (std::strcmp(name, "TextDirection") == 0) {
        return g_variant_ref_sink(g_variant_new_string("ltr"));
    }
    if (std::strcmp(name, "Status") == 0) {
        return g_variant_ref_sink(g_variant_new_string("normal"));
    }
    if (std::strcmp(name, "IconThemePath") == 0) {
        return g_variant_ref_sink(g_variant_new_strv(nullptr, 0));
    }
    return nullptr;
}

int DbusMenu::set_text(std::string_view item_id, std::string text)
{
    for (std::size_t index = 0; index < items_.size(); ++index) {
        if (!items_[index].separator && items_[index].id == item_id) {
            items_[index].text = std::move(text);
            ++revision_;
            return static_cast<int>(index + 1);
        }
    }
    return 0;
}

void DbusMenu::announce_change(GDBusConnection* connection, int bus_id) const
{
    GVariantBuilder updated;
    g_variant_builder_init(&updated, G_VARIANT_TYPE("a(ia{sv})"));
    g_variant_builder_add(&updated, "(i@a{sv})", bus_id, item_properties(bus_id, nullptr));
    g_dbus_connection_emit_signal(connection, nullptr, kMenuPath, kMenuInterface, "ItemsPropertiesUpdated",
        g_variant_new("(@a(ia{sv})@a(ias))", g_variant_builder_end(&updated),
            g_variant_new_array(G_VARIANT_TYPE("(ias)"), nullptr, 0)),
        nullptr);
    // Some hosts only re-read the menu on a layout change.
    g_dbus_connection_emit_signal(connection, nullptr, kMenuPath, kMenuInterface, "LayoutUpdated",
        g_variant_new("(ui)", revision_, 0), nullptr);
}

} // namespace vessa::platform::tray_bus
