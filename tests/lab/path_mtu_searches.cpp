#include "tests/lab/path_mtu_searches.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "core/diagnosis/measure_connection.hpp"
#include "tests/lab/lab_error.hpp"
#include "tests/lab/lab_network.hpp"

namespace vessa::lab {

std::vector<PathMtuSearch> run_path_mtu_searches(const DiagnosisScenario& scenario, std::uint32_t runs, std::uint64_t seed)
{
    auto topology = home_topology();
    if (scenario.topology) {
        scenario.topology(topology);
    }
    auto& line = topology.link("line").impairment;
    if (!line) {
        throw LabError("the scenario \"" + scenario.name + "\" has no impaired line");
    }
    line->seed = seed;
    LabNetwork lab(topology);
    // Side by side, not one after the other: a search spends nearly all its time waiting out the
    // 1.5 s limit of echoes that never answer (about 40 s a search at a twentieth lost), and the
    // line draws each frame's loss on its own, whatever else crosses it, so a search beside others
    // loses its echoes as often as one alone. Each echo has a socket and identifier of its own.
    return lab.run_in("client", [runs] {
        std::vector<PathMtuSearch> searches(runs);
        std::vector<std::thread> threads;
        threads.reserve(runs);
        for (auto& search : searches) {
            threads.emplace_back([&search] {
                const auto start = std::chrono::steady_clock::now();
                search.result = diagnosis::path_mtu_probe();
                search.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
        return searches;
    });
}

std::uint32_t path_mtu_misses(const std::vector<PathMtuSearch>& searches, std::uint32_t bytes)
{
    const diagnosis::MtuResult found{.bytes = bytes};
    return static_cast<std::uint32_t>(
        std::ranges::count_if(searches, [&](const PathMtuSearch& search) { return search.result != found; }));
}

std::string path_mtu_tally(const std::vector<PathMtuSearch>& searches, std::uint32_t bytes)
{
    std::uint32_t right = 0;
    std::uint32_t untold = 0;
    std::uint32_t unanswered = 0;
    std::vector<std::uint32_t> others; // the sizes found instead
    double longest = 0;
    for (const auto& search : searches) {
        longest = std::max(longest, search.seconds);
        if (!search.result) {
            ++untold;
        } else if (!search.result->bytes) {
            ++unanswered;
        } else if (*search.result->bytes == bytes) {
            ++right;
        } else {
            others.push_back(*search.result->bytes);
        }
    }
    std::string text = std::to_string(searches.size()) + " searches for " + std::to_string(bytes) + " bytes: "
        + std::to_string(right) + " found it, " + std::to_string(untold) + " could not tell";
    if (unanswered > 0) {
        text += ", " + std::to_string(unanswered) + " had no answer";
    }
    if (!others.empty()) {
        std::ranges::sort(others);
        text += ", found instead";
        for (const auto size : others) {
            text += " " + std::to_string(size);
        }
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", longest);
    return text + "; longest " + seconds + " s";
}

} // namespace vessa::lab
