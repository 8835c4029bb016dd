// The settings file's place and the settings commands.
//
// settings.json lives in the user's configuration folder, in the folder named after the
// application identifier. It is read once at start and written whole after every change.
//
// Every change of the settings holds the engine's `settings_change` lock from reading the live
// copy to publishing the result, and writes the file inside it: changes that come in quick
// succession (a settings save, a widget toggle, a window-position save) are applied and written
// one after the other, so none of them is lost and the file always ends with the latest.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/json/json.hpp"
#include "core/settings/app_settings.hpp"
#include "core/state/engine_state.hpp"
#include "desktop/app/framework.hpp"

namespace vessa::desktop {

// Sends an event with its payload to every window; failures to deliver are the sender's concern.
using EventEmitter = std::function<void(std::string_view event, const json::Json& payload)>;

// <configuration folder>/<application identifier>/settings.json, or
// "couldn't resolve app config directory: " + why.
std::expected<std::filesystem::path, std::string> settings_path();

// The settings from the file, read on the blocking pool; the defaults for any problem, without a
// report and without writing the file.
boost::asio::awaitable<settings::AppSettings> load_settings();

// Writes the settings whole, on the blocking pool. Errors: "couldn't resolve app config
// directory: ", "couldn't create settings directory: " or "couldn't write settings file: "
// followed by the system's text; "background task failed" when the blocking job itself fails.
boost::asio::awaitable<std::expected<void, std::string>> save_settings(settings::AppSettings settings);

// The command get_settings: a copy of the live settings.
boost::asio::awaitable<settings::AppSettings> get_settings(std::shared_ptr<state::EngineState> state);

// The command update_settings: keeps the live overlay and widget parts, writes the file, then
// stores the settings with normalised score criteria, adds histories for new targets, replaces the
// target list and announces "vessa:settings-changed" (payload null). A failed save changes
// nothing, sends nothing and is the command's error text.
boost::asio::awaitable<std::expected<void, std::string>> update_settings(std::shared_ptr<state::EngineState> state,
    settings::AppSettings new_settings, EventEmitter emit);

// update_settings as a row of the command table: the event goes to every window of `app`.
boost::asio::awaitable<std::expected<void, std::string>> update_settings_command(std::shared_ptr<state::EngineState> state,
    platform::App& app, settings::AppSettings new_settings);

// For the widget, overlay and tray changes: applies `change` to the live settings, then writes
// them. Returns the settings as changed (the change stays live even when the write fails), or the
// write's error text alongside.
struct SettingsChange {
    settings::AppSettings settings;
    std::expected<void, std::string> saved;
};
boost::asio::awaitable<SettingsChange> change_settings(std::shared_ptr<state::EngineState> state,
    std::function<void(settings::AppSettings&)> change);

} // namespace vessa::desktop
