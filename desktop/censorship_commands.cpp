#include "desktop/censorship_commands.hpp"

#include "core/censorship/connectivity.hpp"
#include "core/censorship/control_sites.hpp"
#include "core/censorship/shared_resolvers.hpp"
#include "core/censorship/site_check.hpp"
#include "core/censorship/site_input.hpp"
#include "core/censorship/site_list_text.hpp"
#include "core/dnsintercept/check_dns_interception.hpp"

namespace vessa::desktop {

boost::asio::awaitable<censorship::SiteReport> check_site(std::string site)
{
    auto resolvers = co_await censorship::site_check_resolvers();
    auto check = censorship::run_site_check(std::move(site), std::move(resolvers));
    auto report = co_await std::move(check);
    co_return report;
}

boost::asio::awaitable<censorship::Assessment> check_connectivity(CallerPage caller, std::string country,
    std::optional<censorship::Controls> controls)
{
    auto resolvers = co_await censorship::site_check_resolvers();
    auto stop = [caller] { return !caller.present(); };
    auto run = censorship::assess_connectivity(std::move(country), std::move(resolvers), std::move(controls), stop);
    auto assessment = co_await std::move(run);
    co_return assessment;
}

censorship::Controls default_controls(std::string country)
{
    return censorship::control_sites(country);
}

boost::asio::awaitable<std::expected<censorship::NetworkContext, std::string>> network_context_command()
{
    auto context = co_await censorship::network_context();
    co_return context;
}

boost::asio::awaitable<std::expected<censorship::ConnectionInfo, std::string>> connection_info_command()
{
    auto info = co_await censorship::connection_info();
    co_return info;
}

boost::asio::awaitable<dnsintercept::InterceptionReport> dns_interception()
{
    auto resolvers = co_await censorship::site_check_resolvers();
    auto check = dnsintercept::check_dns_interception(std::move(resolvers));
    auto report = co_await std::move(check);
    co_return report;
}

std::vector<censorship::Entry> starter_list(std::string country)
{
    const auto list = censorship::starter_sites(country);
    return {list.begin(), list.end()};
}

std::optional<std::string> normalize_site(std::string input)
{
    return censorship::normalize_site_input(input);
}

std::vector<std::string> parse_sites_command(std::string text)
{
    return censorship::parse_sites(text);
}

std::vector<std::string> hold_auto_sites_command()
{
    const auto sites = censorship::hold_auto_sites();
    return {sites.begin(), sites.end()};
}

} // namespace vessa::desktop
