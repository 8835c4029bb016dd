// Shaping a lab link's rate with a token bucket (tc tbf) on one end's egress, as a provider's line
// of a given speed would. The impairment element adds delay and loss; this limits throughput.
#pragma once

#include <chrono>
#include <string_view>

#include "tests/lab/lab_network.hpp"

namespace vessa::lab {

// Limits what `node` sends out of `interface` to `megabits_per_second` (10 ms of burst, `queue` of
// queue: a long one is a line that bloats). Throws LabError when tc fails.
void shape_egress(const LabNetwork& lab, std::string_view node, std::string_view interface, double megabits_per_second,
    std::chrono::milliseconds queue = std::chrono::milliseconds(50));

} // namespace vessa::lab
