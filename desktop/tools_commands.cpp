#include "desktop/tools_commands.hpp"

#include <exception>

#include "core/httptiming/http_timing.hpp"
#include "core/rdap/rdap_offline.hpp"
#include "core/runtime/blocking.hpp"

namespace vessa::desktop {

boost::asio::awaitable<json::Json> rdap_offline_command(std::string input)
{
    // A named job: see run_blocking on lambdas made inside a co_await expression.
    auto lookup = [input = std::move(input)] { return tool_rdap_offline(input); };
    json::Json answer(nullptr);
    try {
        answer = json::Json(co_await run_blocking(std::move(lookup)));
    } catch (const std::exception&) {
        // The lookup itself never fails; a job that could not run answers as an unknown input.
    }
    co_return answer;
}

boost::asio::awaitable<json::Json> http_timing_command(std::string url)
{
    const auto report = co_await httptiming::tool_http_timing(std::move(url));
    co_return httptiming::to_json(report);
}

boost::asio::awaitable<json::Json> tls_inspect_command(tlsinspect::InspectRequest request)
{
    const auto report = co_await tlsinspect::tool_tls_inspect(std::move(request));
    co_return tlsinspect::to_json(report);
}

} // namespace vessa::desktop
