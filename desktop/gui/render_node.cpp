#include "desktop/gui/render_node.hpp"

#include <string>
#include <system_error>

namespace vessa::platform::gui {

bool has_render_node(const std::filesystem::path& devices)
{
    std::error_code error;
    for (std::filesystem::directory_iterator entry(devices, error), end; !error && entry != end;
         entry.increment(error)) {
        if (entry->path().filename().string().starts_with("renderD")) {
            return true;
        }
    }
    return false;
}

} // namespace vessa::platform::gui
