// The command get_app_status, beside the updater it feeds: the maker's remote status for this
// program's version, and whether this copy may update itself (dpkg installed it).
#pragma once

#include <expected>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/appconfig/app_status.hpp"
#include "desktop/app/framework.hpp"

namespace vessa::desktop {

// The command get_app_status, for this program's version.
boost::asio::awaitable<std::expected<appconfig::AppStatus, std::string>> get_app_status_command(platform::App& app);

} // namespace vessa::desktop
