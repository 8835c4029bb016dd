// Running a burst of tasks a few at a time: a lab case that starts many checks keeps what reaches
// the lab's servers at once to what a crowded machine answers within the program's own limits.
#pragma once

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/runtime/run_all.hpp"
#include "core/runtime/runtime.hpp"

namespace vessa::test {

// Runs make(0) … make(count - 1) on `runtime`, `at_once` of them at a time, each group to its end
// before the next starts, and gives their values in that order (nothing for tasks without one).
template <typename Make>
auto run_in_groups(Runtime& runtime, std::size_t count, std::size_t at_once, Make make)
{
    using Task = std::invoke_result_t<Make&, std::size_t>;
    using Value = typename Task::value_type;
    at_once = std::max<std::size_t>(at_once, 1);
    std::conditional_t<std::is_void_v<Value>, int, std::vector<Value>> values{};
    for (std::size_t first = 0; first < count; first += at_once) {
        std::vector<Task> group;
        for (std::size_t i = first; i < std::min(count, first + at_once); ++i) {
            group.push_back(make(i));
        }
        if constexpr (std::is_void_v<Value>) {
            runtime.block_on(run_all(std::move(group)));
        } else {
            for (auto& value : runtime.block_on(run_all(std::move(group)))) {
                values.push_back(std::move(value));
            }
        }
    }
    if constexpr (!std::is_void_v<Value>) {
        return values;
    }
}

} // namespace vessa::test
