#include "tests/lab/link_shaper.hpp"

#include <algorithm>
#include <string>

#include "tests/lab/lab_error.hpp"

namespace vessa::lab {

void shape_egress(const LabNetwork& lab, std::string_view node, std::string_view interface, double megabits_per_second,
    std::chrono::milliseconds queue)
{
    const auto bits = static_cast<long long>(megabits_per_second * 1'000'000.0);
    // At least a few full frames, else the bucket can never pass one.
    const long long burst_bytes = std::max<long long>(bits / 8 / 100, 16 * 1514);
    const auto result = lab.run_program(node, {"tc", "qdisc", "replace", "dev", std::string(interface), "root", "tbf",
                                               "rate", std::to_string(bits) + "bit", "burst", std::to_string(burst_bytes),
                                               "latency", std::to_string(queue.count()) + "ms"});
    if (result.exit_code != 0) {
        throw LabError("tc on " + std::string(node) + "/" + std::string(interface) + ": " + result.output);
    }
}

} // namespace vessa::lab
