// The Content-Security-Policy every page of the program is served with, on both transports. Page
// script can reach the capability grant, file writes, the opener and restart, and the views show
// text from routers, DNS answers and web pages: should such text ever end up as markup, the
// policy still keeps it from running. Scripts, styles, fonts and connections come from the
// page's own origin only; no inline script, no eval, no plugins, no frames.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vessa::platform {

// The policy text. `extra_connect_sources` are added to connect-src beside 'self' (the
// WebSocket address of the browser transport, which older browsers do not count as 'self').
std::string page_content_policy(const std::vector<std::string>& extra_connect_sources = {});

inline constexpr std::string_view kContentPolicyHeader = "Content-Security-Policy";

// `html` with `markup` put first into its <head> (or first of all when it has none): what a page
// gets in front of everything it loads itself.
std::string insert_first_in_head(std::string html, std::string_view markup);

// `html` with the policy also as a <meta http-equiv> first in its <head> (or first of all when
// it has none), for views that may not apply a policy header to pages of a custom scheme.
std::string with_policy_meta(std::string html, std::string_view policy);

} // namespace vessa::platform
