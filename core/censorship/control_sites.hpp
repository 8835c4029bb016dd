// The connectivity check's control sites (well-known sites inside five countries, and a list
// outside every country) and the rules that say whether a site, and a group of sites, was reached.
#pragma once

#include <span>
#include <string_view>

#include "core/censorship/site_report.hpp"

namespace vessa::censorship {

// The built-in lists for a country code (ASCII case ignored, nothing trimmed); a country without a
// domestic list gets an empty one. Always a fresh copy.
Controls control_sites(std::string_view country);

// TCP opened, and TLS succeeded or an HTTP step ran at all.
bool site_reached(const SiteReport& report);

// At least half of the reports were reached; never for an empty group.
bool majority_reached(std::span<const SiteReport> reports);

} // namespace vessa::censorship
