#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace vessa::bench {

// The value at `share` (0..1) of the sorted values, to the nearest rank; 0 for none.
inline double percentile(std::vector<double> values, double share)
{
    if (values.empty()) {
        return 0;
    }
    std::ranges::sort(values);
    const auto index = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

} // namespace vessa::bench
