#include "core/share/shareable_site.hpp"

#include <array>
#include <cstring>
#include <string>

#include <libpsl.h>

#include "core/censorship/site_input.hpp"
#include "core/common/address.hpp"

namespace vessa::share {

namespace shareable_site_detail {

// Names that only mean something inside a home or company network; the suffix list does not know
// most of them, and it lists "arpa", under which "home.arpa" is the home networks' own zone.
constexpr std::array<std::string_view, 10> kPrivateSuffixes = {
    ".local", ".lan", ".home", ".internal", ".localhost", ".home.arpa", ".intranet", ".corp", ".private", ".localdomain"};

bool under_private_suffix(std::string_view site)
{
    for (std::string_view suffix : kPrivateSuffixes) {
        if (site.ends_with(suffix)) {
            return true;
        }
    }
    return false;
}

// libpsl's registrable domain falls back on "every unknown top-level name is a public suffix", so
// "box.corp" would have one; the suffix under it must be listed for the name to count as public.
bool has_public_registrable_domain(const std::string& site)
{
    const psl_ctx_t* list = psl_builtin();
    if (list == nullptr) {
        return false;
    }
    const char* registrable = psl_registrable_domain(list, site.c_str());
    if (registrable == nullptr) {
        return false;
    }
    const char* dot = std::strchr(registrable, '.');
    return dot != nullptr && psl_is_public_suffix2(list, dot + 1, PSL_TYPE_ANY | PSL_TYPE_NO_STAR_RULE) != 0;
}

} // namespace shareable_site_detail

using namespace shareable_site_detail;

bool is_shareable_site(std::string_view site)
{
    // Only the canonical form counts: a report never carries "Example.COM" or "example.com.".
    const auto canonical = censorship::normalize_site_input(site);
    if (!canonical || *canonical != site || parse_ip(site) || under_private_suffix(site)) {
        return false;
    }
    return has_public_registrable_domain(*canonical);
}

} // namespace vessa::share
