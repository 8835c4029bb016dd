// The built-in web interface really paints: window "main" is shown with the page from the asset
// table, a snapshot of its web view is taken once the page has started, and the picture must be
// the page's own dark background rather than WebKit's empty white (or nothing at all). With
// VESSA_SCREENSHOTS set, the picture is kept there as main-window.png for people to look at.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unordered_set>

#include <cairo.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/base/random.hpp"
#include "desktop/app_context.hpp"
#include "desktop/app/framework.hpp"
#include "desktop/gui/gtk_app.hpp"
#include "tests/support/load_allowance.hpp"

namespace vessa::platform {
namespace {

constexpr std::string_view kMainTitle = "Vessa by Tavrin";
// The page's body background (--color-bg in the theme).
constexpr std::uint32_t kPageBackground = 0x0b0b0d;

struct Picture {
    int width = 0;
    int height = 0;
    std::size_t background_pixels = 0;
    std::size_t distinct_colours = 0;
};

Picture measure(cairo_surface_t* surface)
{
    cairo_surface_flush(surface);
    Picture picture;
    picture.width = cairo_image_surface_get_width(surface);
    picture.height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    std::unordered_set<std::uint32_t> colours;
    for (int y = 0; y < picture.height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < picture.width; ++x) {
            const std::uint32_t rgb = row[x] & 0xffffff;  // cairo's pixels are native-endian ARGB
            colours.insert(rgb);
            if (rgb == kPageBackground) {
                ++picture.background_pixels;
            }
        }
    }
    picture.distinct_colours = colours.size();
    return picture;
}

void find_web_view(GtkWidget* widget, gpointer found)
{
    auto** view = static_cast<WebKitWebView**>(found);
    if (*view) {
        return;
    }
    if (WEBKIT_IS_WEB_VIEW(widget)) {
        *view = WEBKIT_WEB_VIEW(widget);
    } else if (GTK_IS_CONTAINER(widget)) {
        gtk_container_forall(GTK_CONTAINER(widget), find_web_view, found);
    }
}

WebKitWebView* main_web_view()
{
    WebKitWebView* view = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item; item = item->next) {
        const char* title = gtk_window_get_title(GTK_WINDOW(item->data));
        if (title && title == kMainTitle) {
            find_web_view(GTK_WIDGET(item->data), &view);
        }
    }
    g_list_free(windows);
    return view;
}

// Takes snapshots until one shows the page (painting may lag the page's first call a little),
// at most `tries_left` more times, then ends the event loop.
struct Shooter {
    App* app = nullptr;
    int tries_left = 20;
    Picture picture;
    std::string failure;

    void shoot()
    {
        WebKitWebView* view = main_web_view();
        if (!view) {
            failure = "no web view in the main window";
            app->exit(1);
            return;
        }
        webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                static_cast<Shooter*>(data)->taken(WEBKIT_WEB_VIEW(source), result);
            },
            this);
    }

    void taken(WebKitWebView* view, GAsyncResult* result)
    {
        GError* error = nullptr;
        cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(view, result, &error);
        if (!surface) {
            failure = std::string("snapshot failed: ") + (error ? error->message : "no picture");
            g_clear_error(&error);
            app->exit(1);
            return;
        }
        picture = measure(surface);
        const bool painted = picture.background_pixels * 10 >= static_cast<std::size_t>(picture.width) * picture.height * 9;
        if (painted || --tries_left <= 0) {
            if (const char* folder = std::getenv("VESSA_SCREENSHOTS"); folder && *folder) {
                std::filesystem::create_directories(folder);
                const auto file = std::filesystem::path(folder) / "main-window.png";
                if (cairo_surface_write_to_png(surface, file.c_str()) != CAIRO_STATUS_SUCCESS) {
                    failure = "could not write " + file.string();
                }
            }
            cairo_surface_destroy(surface);
            app->exit(0);
            return;
        }
        cairo_surface_destroy(surface);
        g_timeout_add(500, [](gpointer data) -> gboolean {
            static_cast<Shooter*>(data)->shoot();
            return G_SOURCE_REMOVE;
        }, this);
    }
};

TEST(PageScreenshotDesktop, TheMainWindowShowsThePage)
{
    Shooter shooter;
    bool page_started = false;
    auto config = FrameworkConfig{};
    config.application_id = "org.vessa.ScreenshotTest" + std::to_string(random_u64() % 1000000000);
    config.arguments = {"vessa"};
    // Hidden at start, as the program makes it; setup shows it.
    config.windows.push_back(
        WindowConfig{.label = "main", .title = std::string(kMainTitle), .size = {1320, 860}, .visible = false});
    config.find_asset = &desktop::built_in_page_asset;
    config.allow_framework_command = [](std::string_view, std::string_view) { return true; };
    config.on_command = [&](App&, Call call) {
        // The page's first call at start: its script has run, so the next frames hold the page.
        if (call.command == "set_tray_texts" && call.window_label == "main" && !page_started) {
            page_started = true;
            call.reply->resolve(nullptr);
            g_timeout_add(300, [](gpointer data) -> gboolean {
                static_cast<Shooter*>(data)->shoot();
                return G_SOURCE_REMOVE;
            }, &shooter);
            return true;
        }
        return false;
    };
    config.setup = [&](App& app) -> std::expected<void, std::string> {
        shooter.app = &app;
        app.window("main")->show();
        return {};
    };
    const guint watchdog = g_timeout_add_seconds(test::kPageWatchdogSeconds, [](gpointer data) -> gboolean {
        if (auto* app = static_cast<Shooter*>(data)->app) {
            app->exit(9);
        }
        return G_SOURCE_REMOVE;
    }, &shooter);
    const int code = run_framework(std::move(config));
    g_source_remove(watchdog);
    ASSERT_EQ(code, 0) << (page_started ? shooter.failure : "the page never made its first call");
    EXPECT_EQ(shooter.failure, "");
    EXPECT_GT(shooter.picture.width, 0);
    EXPECT_GT(shooter.picture.height, 0);
    // The page has the background to itself while the dashboard shows no panels: at least nine
    // tenths of the picture must be that colour.
    const auto area = static_cast<std::size_t>(shooter.picture.width) * shooter.picture.height;
    EXPECT_GE(shooter.picture.background_pixels * 10, area * 9)
        << shooter.picture.background_pixels << " of " << area << " pixels are the page background; "
        << shooter.picture.distinct_colours << " colours in all";
}

} // namespace
} // namespace vessa::platform
