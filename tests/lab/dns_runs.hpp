// What whole diagnoses of the DNS scenarios said about DNS, told run by run and counted over many
// runs: a resolver or a line that loses datagrams at random gives each run other losses, so what
// the rules make of them is only seen as a rate. Shared by the lab cases that bound those rates
// and the benchmark that prints them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/lab/diagnosis_lab.hpp"

namespace vessa::lab {

// "verdict provider_problem; internet_unstable warning, dns_failing warning {…} steps [ … ], …;
// lookups: …; sites: …; direct: …": what a run said about the line and DNS, and what it measured.
std::string dns_judgement(const DiagnosisRun& run);

// The run's DNS finding (ok, failing or slow), or none.
const diagnosis::Finding* dns_finding(const DiagnosisRun& run);

// Counted as the rest of the lab judges a run: without what a crowded machine made the echoes vary
// (judged_without_load_variance).
struct DnsRunTally {
    std::uint32_t runs = 0;
    std::uint32_t all_good = 0;
    std::uint32_t resolver_lost = 0; // the resolver lost more lookups than the line explains
    std::uint32_t blamed = 0;        // a DNS finding put the fault on the resolver, for its losses or its time
    // A DNS finding found the resolver slow by less than a second, with no loss the line does not
    // explain: a crowded machine's doing in this lab, not counted in `blamed`.
    std::uint32_t slow_by_load = 0;
    std::uint32_t unstable = 0;      // the line was found unstable
    // The dns check's own lookups through the system resolver lost or delayed none: a rule that
    // judged them alone would have seen nothing wrong.
    std::uint32_t dns_check_clean = 0;
};

DnsRunTally dns_tally(const std::vector<DiagnosisRun>& runs);

// "40 runs: 0 all good, 38 found the resolver lost more lookups than the line explains, …, 2 lost
// nothing in the dns check's own lookups".
std::string dns_tally_text(const DnsRunTally& tally);

} // namespace vessa::lab
