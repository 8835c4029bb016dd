// Where a floating window opens: its saved spot when the whole window fits on one of the
// monitors, else a fixed corner spot. Monitors come as the system lists them, in physical
// pixels; the saved spot and the window size are logical pixels.
#pragma once

#include <optional>
#include <span>

namespace vessa::floating {

struct MonitorArea {
    int left = 0;  // physical pixels
    int top = 0;
    int width = 0;
    int height = 0;
    double scale_factor = 1.0;
};

struct LogicalPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const LogicalPoint&, const LogicalPoint&) = default;
};

struct LogicalSize {
    double width = 0;
    double height = 0;
};

// Where a floating window opens when its saved spot is unknown or off every monitor.
inline constexpr LogicalPoint kDefaultFloatingPosition{48, 48};

// The saved spot when both coordinates are known and the whole window fits on at least one
// monitor (compared in that monitor's logical pixels); the default spot otherwise.
LogicalPoint floating_window_position(std::span<const MonitorArea> monitors, std::optional<double> x,
    std::optional<double> y, LogicalSize window);

} // namespace vessa::floating
