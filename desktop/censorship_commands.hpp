// Command bodies of the site-blocking checker: site checks, the connectivity assessment, the
// network context, the DNS interception report and the site-list conversions.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/censorship/network_context.hpp"
#include "core/censorship/site_report.hpp"
#include "core/censorship/starter_sites.hpp"
#include "core/dnsintercept/interception_records.hpp"
#include "desktop/dispatch/command.hpp"

namespace vessa::desktop {

boost::asio::awaitable<censorship::SiteReport> check_site(std::string site);
// Stops starting new checks once the calling page has gone, or at the assessment's deadline.
boost::asio::awaitable<censorship::Assessment> check_connectivity(CallerPage caller, std::string country,
    std::optional<censorship::Controls> controls);
censorship::Controls default_controls(std::string country);
boost::asio::awaitable<std::expected<censorship::NetworkContext, std::string>> network_context_command();
boost::asio::awaitable<std::expected<censorship::ConnectionInfo, std::string>> connection_info_command();
boost::asio::awaitable<dnsintercept::InterceptionReport> dns_interception();
std::vector<censorship::Entry> starter_list(std::string country);
std::optional<std::string> normalize_site(std::string input);
std::vector<std::string> parse_sites_command(std::string text);
std::vector<std::string> hold_auto_sites_command();

} // namespace vessa::desktop
