#include "core/floating/placement.hpp"

namespace vessa::floating {

namespace {

bool fits_on(const MonitorArea& monitor, LogicalPoint spot, LogicalSize window)
{
    const double scale = monitor.scale_factor > 0 ? monitor.scale_factor : 1.0;
    const double left = monitor.left / scale;
    const double top = monitor.top / scale;
    const double right = left + monitor.width / scale;
    const double bottom = top + monitor.height / scale;
    return spot.x >= left && spot.y >= top && spot.x + window.width <= right && spot.y + window.height <= bottom;
}

} // namespace

LogicalPoint floating_window_position(std::span<const MonitorArea> monitors, std::optional<double> x,
    std::optional<double> y, LogicalSize window)
{
    if (!x || !y) {
        return kDefaultFloatingPosition;
    }
    const LogicalPoint saved{*x, *y};
    for (const auto& monitor : monitors) {
        if (fits_on(monitor, saved, window)) {
            return saved;
        }
    }
    return kDefaultFloatingPosition;
}

} // namespace vessa::floating
