// The application's side of the promotion: the refresh task with its cache in the data folder, and
// the promotion pick. (The remote status is desktop/app_status_command.hpp's.)
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "core/json/json.hpp"
#include "desktop/app/framework.hpp"

namespace vessa::desktop {

// <data folder>/promo-cache.json, or nothing when the folder cannot be resolved (not created here).
std::optional<std::filesystem::path> promo_cache_path();

// Starts the refresh: a pass at once, then one every 21,600 s, for the life of the process.
void spawn_promo_refresh(const boost::asio::any_io_executor& executor);

// The command promo_pick: a PromoPick from the verified cache or the built-in data, or null.
json::Json promo_pick(platform::App& app);

} // namespace vessa::desktop
