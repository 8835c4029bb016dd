#include "platform/net/desktop_network_settings.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace vessa::platform {

namespace {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct GVariantUnref {
    void operator()(GVariant* value) const { g_variant_unref(value); }
};
using Variant = std::unique_ptr<GVariant, GVariantUnref>;

// Reads one D-Bus property of NetworkManager, one second at most.
Variant nm_property(GDBusConnection* bus, const char* path, const char* interface, const char* name)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.NetworkManager", path,
        "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", interface, name), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, &error);
    if (reply == nullptr) {
        g_clear_error(&error);
        return nullptr;
    }
    GVariant* inner = nullptr;
    g_variant_get(reply, "(v)", &inner);
    g_variant_unref(reply);
    return Variant(inner);
}

} // namespace

std::optional<WirelessLink> networkmanager_wifi(const std::string& interface)
{
    GError* error = nullptr;
    std::unique_ptr<GDBusConnection, GObjectUnref> bus(g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error));
    if (!bus) {
        g_clear_error(&error);
        return std::nullopt;
    }
    GVariant* reply = g_dbus_connection_call_sync(bus.get(), "org.freedesktop.NetworkManager",
        "/org/freedesktop/NetworkManager", "org.freedesktop.NetworkManager", "GetDeviceByIpIface",
        g_variant_new("(s)", interface.c_str()), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, &error);
    if (reply == nullptr) {
        g_clear_error(&error);
        return std::nullopt;
    }
    const gchar* device_path = nullptr;
    g_variant_get(reply, "(&o)", &device_path);
    const std::string device(device_path);
    g_variant_unref(reply);

    WirelessLink wifi;
    const char* wireless = "org.freedesktop.NetworkManager.Device.Wireless";
    if (auto bitrate = nm_property(bus.get(), device.c_str(), wireless, "Bitrate");
        bitrate && g_variant_is_of_type(bitrate.get(), G_VARIANT_TYPE_UINT32)) {
        const auto kbits = g_variant_get_uint32(bitrate.get());
        if (kbits > 0) {
            wifi.link_speed_mbps = kbits / 1000;
        }
    }
    if (auto access_point = nm_property(bus.get(), device.c_str(), wireless, "ActiveAccessPoint");
        access_point && g_variant_is_of_type(access_point.get(), G_VARIANT_TYPE_OBJECT_PATH)) {
        const std::string path = g_variant_get_string(access_point.get(), nullptr);
        if (path != "/") {
            const char* ap = "org.freedesktop.NetworkManager.AccessPoint";
            if (auto strength = nm_property(bus.get(), path.c_str(), ap, "Strength");
                strength && g_variant_is_of_type(strength.get(), G_VARIANT_TYPE_BYTE)) {
                wifi.signal_pct = std::min<std::uint32_t>(g_variant_get_byte(strength.get()), 100);
            }
            if (auto frequency = nm_property(bus.get(), path.c_str(), ap, "Frequency");
                frequency && g_variant_is_of_type(frequency.get(), G_VARIANT_TYPE_UINT32)) {
                wifi.frequency_mhz = g_variant_get_uint32(frequency.get());
            }
        }
    }
    if (!wifi.signal_pct && !wifi.frequency_mhz) {
        return std::nullopt;
    }
    return wifi;
}

std::optional<DesktopProxySettings> read_desktop_proxy()
{
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (source == nullptr) {
        return std::nullopt;
    }
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.system.proxy", TRUE);
    if (schema == nullptr) {
        return std::nullopt; // GNOME's schema is not installed: asking for it would abort
    }
    g_settings_schema_unref(schema);
    std::unique_ptr<GSettings, GObjectUnref> settings(g_settings_new("org.gnome.system.proxy"));
    DesktopProxySettings out;
    const auto text = [](GSettings* from, const char* key) {
        gchar* value = g_settings_get_string(from, key);
        std::string copy = value != nullptr ? value : "";
        g_free(value);
        return copy;
    };
    out.mode = text(settings.get(), "mode");
    out.autoconfig_url = text(settings.get(), "autoconfig-url");
    gchar** hosts = g_settings_get_strv(settings.get(), "ignore-hosts");
    for (gchar** host = hosts; host != nullptr && *host != nullptr; ++host) {
        out.ignore_hosts.emplace_back(*host);
    }
    g_strfreev(hosts);
    for (const char* scheme : {"http", "https", "socks"}) {
        std::unique_ptr<GSettings, GObjectUnref> child(g_settings_get_child(settings.get(), scheme));
        if (child) {
            out.servers.push_back({scheme, {text(child.get(), "host"), g_settings_get_int(child.get(), "port")}});
        }
    }
    return out;
}

std::optional<std::string> environment_variable(std::string_view name)
{
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}


} // namespace vessa::platform
