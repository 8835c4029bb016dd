// What the pages learn about this build before their scripts run (`window.__VESSA__.build`): the
// version the program reports and the maker's web site, which the page names in its texts and
// links to. Both come from the build, as they do for the native side.
#pragma once

#include "core/json/json.hpp"

namespace vessa::desktop {

// {"version": "0.9.98", "makerOrigin": "https://host" or null when the build names no maker's site}.
json::Json page_build();

} // namespace vessa::desktop
