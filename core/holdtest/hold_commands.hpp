// The page's two hold-test commands: one test of a site, and a comparison of a site with a
// control host on the site's own address, which tells a cut by name from a cut by address.
#pragma once

#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/holdtest/hold_records.hpp"
#include "core/json/json.hpp"

namespace vessa::holdtest {

boost::asio::awaitable<HoldReport> hold_test(HoldInput input);
boost::asio::awaitable<CompareReport> hold_compare(std::string site, std::string control);

// The command bodies: the reports as the page receives them.
boost::asio::awaitable<json::Json> hold_test_command(HoldInput input);
boost::asio::awaitable<json::Json> hold_compare_command(std::string site, std::string control);

} // namespace vessa::holdtest
