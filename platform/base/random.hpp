// Unpredictable random numbers for echo identifiers, sequence seeds and DNS message ids.
#pragma once

#include <cstdint>

namespace vessa {

// A uniformly random 16-bit number from the calling thread's own generator.
std::uint16_t random_u16();

// A uniformly random 64-bit number from the calling thread's own generator.
std::uint64_t random_u64();

} // namespace vessa
