// The one WebKit context of the program. Pages come only from the "vessa" scheme, answered from
// the asset table with the program's Content-Security-Policy; WebKit's data and cache go to our
// own folders under the XDG folders.
#include <string>

#include "desktop/app/page_languages.hpp"
#include "desktop/app/page_policy.hpp"
#include "desktop/gui/gtk_app.hpp"

namespace vessa::platform::gui {

namespace {

constexpr const char* kScheme = "vessa";

void serve_asset(WebKitURISchemeRequest* request, gpointer data)
{
    const auto& config = *static_cast<const FrameworkConfig*>(data);
    GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr);
    const bool ours = uri && g_strcmp0(g_uri_get_host(uri), "app") == 0;
    std::string path = uri ? g_uri_get_path(uri) : "";
    if (uri) {
        g_uri_unref(uri);
    }
    std::optional<PageAsset> asset;
    if (ours && config.find_asset && path.starts_with("/")) {
        asset = config.find_asset(path == "/" ? "/index.html" : path);
    }
    if (!asset) {
        GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", path.c_str());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    const std::string policy = page_content_policy();
    if (asset->mime_type.starts_with("text/html")) {
        // The header below is the policy; the same policy in the document keeps it in force
        // whatever the view makes of headers on a custom scheme's responses.
        asset->bytes = with_policy_meta(std::move(asset->bytes), policy);
    }
    auto* bytes = new std::string(std::move(asset->bytes));
    GBytes* body = g_bytes_new_with_free_func(
        bytes->data(), bytes->size(), [](gpointer owned) { delete static_cast<std::string*>(owned); }, bytes);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
    webkit_uri_scheme_response_set_content_type(response, asset->mime_type.c_str());
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, std::string(kContentPolicyHeader).c_str(), policy.c_str());
    soup_message_headers_append(headers, "Content-Type", asset->mime_type.c_str());
    // The response takes the headers over.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(body);
}

std::string app_folder(const char* base, const std::string& application_id)
{
    gchar* path = g_build_filename(base, application_id.c_str(), "webkit", nullptr);
    std::string result = path;
    g_free(path);
    return result;
}

} // namespace

WebKitWebContext* create_web_context(const FrameworkConfig& config, bool session_bus)
{
    const std::string data = app_folder(g_get_user_data_dir(), config.application_id);
    const std::string cache = app_folder(g_get_user_cache_dir(), config.application_id);
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);

    // One page, loaded once per window: no page cache or large memory caches needed.
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

    // Without a session bus the sandbox's D-Bus proxy cannot work and bubblewrap leaves
    // /.flatpak-info behind while WebKit silently runs unsandboxed; only sandbox when the bus is
    // there and bubblewrap is installed.
    gchar* bubblewrap = g_find_program_in_path("bwrap");
    if (session_bus && bubblewrap) {
        webkit_web_context_set_sandbox_enabled(context, TRUE);
    }
    g_free(bubblewrap);

    std::vector<std::string> names;
    for (const gchar* const* name = g_get_language_names(); name && *name; ++name) {
        names.emplace_back(*name);
    }
    const auto languages = page_languages(names);
    std::vector<const gchar*> list;
    for (const auto& language : languages) {
        list.push_back(language.c_str());
    }
    list.push_back(nullptr);
    webkit_web_context_set_preferred_languages(context, list.data());

    webkit_web_context_register_uri_scheme(
        context, kScheme, serve_asset, const_cast<FrameworkConfig*>(&config), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
    return context;
}

} // namespace vessa::platform::gui
