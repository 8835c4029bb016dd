#include "platform/app/page_policy.hpp"

namespace vessa::platform {

std::string page_content_policy(const std::vector<std::string>& extra_connect_sources)
{
    std::string connect = "connect-src 'self'";
    for (const auto& source : extra_connect_sources) {
        connect += ' ';
        connect += source;
    }
    // Images may also be data: addresses (icons drawn by the page); they cannot run script.
    return "default-src 'none'; script-src 'self'; style-src 'self'; font-src 'self'; img-src 'self' data: blob:; "
        + connect
        + "; object-src 'none'; frame-src 'none'; child-src 'none'; worker-src 'none'; frame-ancestors 'none'; "
          "base-uri 'none'; form-action 'none'";
}

} // namespace vessa::platform
