// Turning what a user types or pastes as a site (a host, a URL copied from a browser, a host with a
// port or path, an IP address, a line of a list) into one canonical host text: a lower-case DNS
// name of letters, digits and hyphens with at least two labels, a dotted-quad IPv4 address, or an
// IPv6 address in its RFC 5952 form without brackets.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vessa::censorship {

// The canonical host of one input, or nothing when it names no usable host. Inputs without "://"
// are read as "https://" + input, so IDNA and the browsers' IPv4 number forms apply.
std::optional<std::string> normalize_site_input(std::string_view input);

// Each input normalised; inputs giving nothing and repeats dropped; first-seen order.
std::vector<std::string> normalize_site_list(std::span<const std::string> inputs);

} // namespace vessa::censorship
