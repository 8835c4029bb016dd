// Which sites may leave the machine in a shared report: names that anyone on the internet could
// look up, never something that only means a place inside the user's own network.
#pragma once

#include <string_view>

namespace vessa::share {

// A canonical lower-case host name whose registrable domain sits under a suffix of the Public
// Suffix List (the copy built into libpsl), so a user's own site is shared like a listed one. An
// address literal, a single-label name, a name under a private or local suffix (".local",
// ".home.arpa", …) or under a top-level name the list does not know is never shared.
bool is_shareable_site(std::string_view site);

} // namespace vessa::share
