#include "desktop/app_status_command.hpp"

#include <utility>

#include "core/runtime/blocking.hpp"
#include "desktop/self_update_build.hpp"
#include "platform/process/child_process.hpp"
#include "platform/update/package_install.hpp"

namespace vessa::desktop {

boost::asio::awaitable<std::expected<appconfig::AppStatus, std::string>> get_app_status_command(platform::App&)
{
    const auto build = self_update_build();
    auto op = appconfig::get_app_status(std::string(build.version));
    auto status = co_await std::move(op);
    if (status) {
        // Only the copy the package installed can replace itself; any other copy (a build folder,
        // an unpacked archive) sends the user to the download page instead.
        auto ask_dpkg = [packaged = build.packaged] {
            const auto executable = platform::own_executable_path();
            return executable && platform::installed_by_package(*executable, packaged);
        };
        status->self_update = co_await run_blocking(std::move(ask_dpkg));
    }
    co_return status;
}

} // namespace vessa::desktop
