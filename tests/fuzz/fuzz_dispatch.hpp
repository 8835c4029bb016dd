#pragma once
// The fuzz targets linked into the one fuzz executable.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace vessa::fuzz {

struct Target {
    std::string_view name;
    int (*run)(const std::uint8_t* data, std::size_t size);
};

std::span<const Target> targets();

} // namespace vessa::fuzz
