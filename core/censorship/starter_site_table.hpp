// The constant table behind starter_sites (data only; the lookups are in starter_sites.cpp).
#pragma once

#include <span>
#include <string_view>

#include "core/censorship/starter_sites.hpp"

namespace vessa::censorship {

struct CountryList {
    std::string_view code;
    std::span<const Entry> entries;
};

std::span<const CountryList> country_lists();
std::span<const Entry> default_list();

} // namespace vessa::censorship
