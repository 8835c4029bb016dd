// The framework's updater as the page calls it: "plugin:updater|check" answers the newer package
// the update service offers (or null), and "plugin:updater|download_and_install" downloads,
// verifies and installs that offer, reporting "Started", "Progress" and "Finished" on the page's
// channel. Each runs on a thread of its own: the check waits on the network and the install on
// the authentication prompt, and the event loop goes on meanwhile.
//
// One update at a time, whichever page asks: a check or an install called while another is under
// way is refused at once, so that two clicks never mean two password prompts, or a restart in the
// middle of an install. Only the offer of the last check is kept.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "core/update/updater.hpp"
#include "desktop/app/framework.hpp"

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
        // A check or an install is under way.
        bool busy = false;
        // The offer of the last check, under the id the page got; taken when it is installed.
        std::optional<std::pair<std::uint64_t, update::UpdateOffer>> offer;

        // Marks an update under way; false when one already is.
        bool begin();
        void end();
    };
    std::shared_ptr<Shared> shared_;
};

} // namespace vessa::desktop
