// The framework's updater as the page calls it: "plugin:updater|check" answers the newer package
// the update service offers (or null), and "plugin:updater|download_and_install" downloads,
// verifies and installs that offer, reporting "Started", "Progress" and "Finished" on the page's
// channel. Each runs on a thread of its own: the check waits on the network and the install on
// the authentication prompt, and the event loop goes on meanwhile.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "core/update/updater.hpp"
#include "platform/app/framework.hpp"

namespace vessa::desktop {

class UpdaterPlugin {
public:
    UpdaterPlugin(update::UpdaterSettings settings, update::PackageSteps steps);

    // The plugin for this build: its update service and key, this program's version and
    // architecture, dpkg-deb for the package's control fields, and the build's install step.
    static std::shared_ptr<UpdaterPlugin> for_this_build();

    // Handles `call` when it is one of the updater's commands; false for any other name.
    bool handle(platform::Call call);

private:
    void check(platform::Call call);
    void download_and_install(platform::Call call);

    struct Shared {
        update::UpdaterSettings settings;
        update::PackageSteps steps;
        std::mutex mutex;
        std::uint64_t next_rid = 1;
        // Offers the page was given, by the id it got; one is taken when it is installed.
        std::map<std::uint64_t, update::UpdateOffer> offers;
    };
    std::shared_ptr<Shared> shared_;
};

} // namespace vessa::desktop
