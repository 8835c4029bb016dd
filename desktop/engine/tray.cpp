#include "desktop/engine/tray.hpp"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "core/tray/tray_icon.hpp"

namespace vessa::desktop {
namespace {

struct TrayTextsStore {
    std::mutex lock;
    std::optional<tray::TrayTexts> texts;
};

// The four relabelled items live in the icon's menu; this is the handle to them.
struct TrayMenuItems {
    std::mutex lock;
    std::shared_ptr<platform::TrayIcon> icon;
};

struct RegisteredTray {
    std::mutex lock;
    std::shared_ptr<platform::TrayIcon> icon;
};

TrayTextsStore& tray_texts_store()
{
    static TrayTextsStore store;
    return store;
}

TrayMenuItems& tray_menu_items()
{
    static TrayMenuItems items;
    return items;
}

RegisteredTray& registered_tray()
{
    static RegisteredTray tray;
    return tray;
}

// The last picture drawn, as score and level together: a level change at the same score needs a
// new colour too. 101 is no score, so the first refresh always draws.
constexpr std::uint16_t kNothingDrawn = 101;
std::atomic<std::uint16_t> last_tray_drawing{kNothingDrawn};

std::uint16_t drawing_key(std::uint8_t score, monitor::ScoreState level)
{
    return static_cast<std::uint16_t>(score | (static_cast<unsigned>(level) << 8));
}

void run(const std::function<void()>& action)
{
    if (action) {
        action();
    }
}

} // namespace

TrayActions tray_actions_for(platform::App& app, std::function<void()> toggle_widget,
    std::function<void()> toggle_overlay)
{
    TrayActions actions;
    actions.toggle_main_window = [&app] { toggle_main_window(app); };
    actions.toggle_widget = std::move(toggle_widget);
    actions.toggle_overlay = std::move(toggle_overlay);
    actions.quit = [&app] { app.exit(0); };
    return actions;
}

std::expected<void, std::string> build_tray(TrayBuild build)
{
    const tray::TrayTexts texts = current_tray_texts();

    platform::TrayIconConfig config;
    config.id = std::string(kTrayId);
    config.title = "Vessa";
    config.image = std::move(build.picture);
    config.tooltip = std::string(tray::kStartingTooltip);
    config.menu = {
        {"toggle", texts.toggle, true, false},
        {"widget", texts.widget, true, false},
        {"overlay", texts.overlay, true, false},
        {"", "", true, true},
        {"version", "Vessa " + build.version, false, false},
        {"quit", texts.quit, true, false},
    };
    config.on_menu = [actions = build.actions](const std::string& item_id) { on_tray_menu(actions, item_id); };
    config.on_icon_event = [actions = build.actions](platform::TrayIconEvent event) {
        on_tray_icon_event(actions, event);
    };
    config.on_unavailable = std::move(build.on_unavailable);

    auto icon = platform::create_tray_icon(std::move(config));
    if (!icon) {
        return std::unexpected(std::move(icon.error()));
    }
    {
        std::lock_guard guard(tray_menu_items().lock);
        tray_menu_items().icon = *icon;
    }
    {
        std::lock_guard guard(registered_tray().lock);
        registered_tray().icon = *icon;
    }
    last_tray_drawing.store(kNothingDrawn);
    return {};
}

void release_tray()
{
    std::shared_ptr<platform::TrayIcon> icon;
    {
        std::lock_guard guard(tray_menu_items().lock);
        tray_menu_items().icon.reset();
    }
    {
        std::lock_guard guard(registered_tray().lock);
        icon = std::move(registered_tray().icon);
    }
    icon.reset();
}

tray::TrayTexts current_tray_texts()
{
    std::lock_guard guard(tray_texts_store().lock);
    return tray_texts_store().texts.value_or(tray::TrayTexts{});
}

std::shared_ptr<platform::TrayIcon> find_tray_icon()
{
    std::lock_guard guard(registered_tray().lock);
    return registered_tray().icon;
}

void refresh_tray(const monitor::VessaMetrics& metrics)
{
    const tray::TrayTexts texts = current_tray_texts();
    const monitor::VessaScore& score = metrics.vessa_score;
    if (auto icon = find_tray_icon()) {
        icon->set_tooltip(tray::tray_tooltip(texts, metrics.active_target.latency_ms, score.score));
    }

    const std::uint16_t drawing = drawing_key(score.score, score.state);
    if (last_tray_drawing.exchange(drawing) == drawing) {
        return;
    }
    if (auto icon = find_tray_icon()) {
        const tray::TrayPicture picture = tray::draw_tray_icon(score.score, score.state);
        icon->set_image({tray::kTrayIconSize, tray::kTrayIconSize, {picture.begin(), picture.end()}});
    }
}

std::nullptr_t set_tray_texts(tray::TrayTexts texts)
{
    {
        std::lock_guard guard(tray_menu_items().lock);
        if (const auto& icon = tray_menu_items().icon) {
            icon->set_menu_text("toggle", texts.toggle);
            icon->set_menu_text("widget", texts.widget);
            icon->set_menu_text("overlay", texts.overlay);
            icon->set_menu_text("quit", texts.quit);
        }
    }
    {
        std::lock_guard guard(tray_texts_store().lock);
        tray_texts_store().texts = std::move(texts);
    }
    return nullptr;
}

void on_tray_menu(const TrayActions& actions, std::string_view item_id)
{
    if (item_id == "toggle") {
        run(actions.toggle_main_window);
    } else if (item_id == "widget") {
        run(actions.toggle_widget);
    } else if (item_id == "overlay") {
        run(actions.toggle_overlay);
    } else if (item_id == "quit") {
        run(actions.quit);
    }
}

void on_tray_icon_event(const TrayActions& actions, platform::TrayIconEvent event)
{
    if (event == platform::TrayIconEvent::primary_click) {
        run(actions.toggle_main_window);
    }
}

void toggle_main_window(platform::App& app)
{
    const std::shared_ptr<platform::Window> window = app.window("main");
    if (!window) {
        return;
    }
    if (window->is_visible()) {
        window->hide();
        return;
    }
    window->show();
    window->set_focus();
}

} // namespace vessa::desktop
