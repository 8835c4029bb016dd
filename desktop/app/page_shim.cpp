#include "desktop/app/page_shim.hpp"

#include "core/json/json.hpp"
#include "desktop/app/page_shim_parts.hpp"

namespace vessa::platform {

std::string page_shim_script(PageTransport transport, std::string_view label, const json::Json& build)
{
    std::string script = "(function () {\n  \"use strict\";\n  if (window.__VESSA__) return;\n";
    script += "  const build = Object.freeze(" + json::compact(build.is_object() ? build : json::Json::object()) + ");\n";
    if (transport == PageTransport::webkit) {
        script += "  const label = " + json::compact(json::Json(std::string(label))) + ";\n";
        script += page_shim_webkit_part();
    } else {
        script += page_shim_websocket_part();
    }
    script += page_shim_common_part();
    script += "})();\n";
    return script;
}

} // namespace vessa::platform
