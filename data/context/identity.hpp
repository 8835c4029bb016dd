// The program's identity as the application context gives it. The identifier names the folder
// that holds settings.json and the databases, and the single-instance guard derives its names
// from it, so it must never change between versions.
#pragma once

#include <string_view>

namespace vessa::data {

inline constexpr std::string_view kProductName = "Vessa by Tavrin";
inline constexpr std::string_view kApplicationIdentifier = "com.tavrin.vessa";

} // namespace vessa::data
