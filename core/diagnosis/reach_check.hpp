// What the diagnosis keeps of a connectivity assessment of the country's control sites.
#pragma once

#include "core/censorship/site_report.hpp"
#include "core/diagnosis/measurement.hpp"

namespace vessa::diagnosis {

// The scope and counts; the failed count takes only international sites kept from us by the
// network (DNS, blocked addresses, TLS or HTTP interference), not sites that are gone or refuse.
ReachSummary reach_summary(const censorship::Assessment& assessment);

// The sites' lookups through the system resolver, domestic then international, addresses left out.
std::vector<OsLookup> site_lookups(const censorship::Assessment& assessment);

// International sites whose certificate chain led to no trusted root.
std::uint32_t untrusted_certificates(const censorship::Assessment& assessment);

} // namespace vessa::diagnosis
