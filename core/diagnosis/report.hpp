// DiagnosisReport: what run_diagnostics answers — the verdict and findings, the check outcomes, a
// summary of what was measured, and the plain-text evidence lines the user copies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/diagnosis/measurement.hpp"
#include "core/diagnosis/rules.hpp"
#include "core/json/json.hpp"

namespace vessa::diagnosis {

struct RawLine {
    std::string key;
    std::string value;
    friend bool operator==(const RawLine&, const RawLine&) = default;
};

// The evidence lines of a finished measurement, in their fixed order.
std::vector<RawLine> evidence_lines(const Measurement& measurement);

// The report's JSON: 13 keys, every one always written.
json::Json diagnosis_report(const Measurement& measurement, const Evaluation& evaluation, std::uint64_t generated_at_ms);

} // namespace vessa::diagnosis
