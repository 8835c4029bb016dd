// The mtu check's path MTU search alone, run many times on a diagnosis scenario's line: on a lossy
// line the search now and then cannot tell the black hole from the loss, or settles a size too
// small, and how often is only seen over many runs, which whole diagnoses are too slow to make.
// Shared by the lab case that bounds that rate and the benchmark that prints it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/diagnosis/measurement.hpp"
#include "tests/lab/diagnosis_lab.hpp"

namespace vessa::lab {

struct PathMtuSearch {
    std::optional<diagnosis::MtuResult> result; // nothing: the search could not tell
    double seconds = 0;
};

// Builds the scenario's network (its topology only: the search needs no servers), with the seed of
// its lossy line replaced by `seed`, and runs `runs` path MTU searches from the client, all at
// once, each on a thread of its own as the mtu check runs it on the blocking pool.
std::vector<PathMtuSearch> run_path_mtu_searches(const DiagnosisScenario& scenario, std::uint32_t runs, std::uint64_t seed);

// The searches that did not find `bytes`: those that could not tell, or found another size.
std::uint32_t path_mtu_misses(const std::vector<PathMtuSearch>& searches, std::uint32_t bytes);

// "60 searches for 1280 bytes: 58 found it, 1 could not tell, found instead 1279; longest 58.5 s".
std::string path_mtu_tally(const std::vector<PathMtuSearch>& searches, std::uint32_t bytes);

} // namespace vessa::lab
