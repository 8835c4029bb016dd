// The table that the build generates from the UI build output (see generator/asset_pack.cpp).
#pragma once

#include <span>

#include "data/assets/asset_table.hpp"

namespace vessa::data {

// Every packed asset, sorted by path (byte order).
std::span<const Asset> generated_assets();

} // namespace vessa::data
