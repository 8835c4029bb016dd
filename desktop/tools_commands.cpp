#include "desktop/tools_commands.hpp"

#include <exception>

#include "core/rdap/rdap_offline.hpp"

namespace vessa::desktop {

json::Json rdap_offline_command(std::string input)
{
    try {
        return json::Json(tool_rdap_offline(input));
    } catch (const std::exception&) {
        return json::Json(nullptr);
    }
}

} // namespace vessa::desktop
