#include "desktop/page_build.hpp"

#include <string>

#include "core/common/maker_service.hpp"
#include "desktop/self_update_build.hpp"

namespace vessa::desktop {

json::Json page_build()
{
    const auto origins = maker_origins();
    json::Json build = json::Json::object();
    build["version"] = std::string(self_update_build().version);
    build["makerOrigin"] = origins.empty() ? json::Json(nullptr) : json::Json(origins.front());
    return build;
}

} // namespace vessa::desktop
