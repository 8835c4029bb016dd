#include "platform/base/random.hpp"

#include <array>
#include <cstddef>
#include <cstdlib>

#include <openssl/rand.h>

namespace vessa {
namespace {

// Each thread draws 64 words at a time from OpenSSL's generator (seeded from the kernel's random
// source) and hands them out in turn, so most calls cost an array read and no lock is shared.
class ThreadGenerator {
public:
    std::uint32_t next()
    {
        if (next_ == block_.size()) {
            refill();
        }
        return block_[next_++];
    }

private:
    void refill()
    {
        if (RAND_bytes(reinterpret_cast<unsigned char*>(block_.data()), sizeof(block_)) != 1) {
            // Without a working random source nothing the program sends could be trusted to be
            // unpredictable; this only happens when the kernel refuses getrandom().
            std::abort();
        }
        next_ = 0;
    }

    std::array<std::uint32_t, 64> block_{};
    std::size_t next_ = block_.size();
};

ThreadGenerator& generator()
{
    thread_local ThreadGenerator instance;
    return instance;
}

} // namespace

std::uint16_t random_u16()
{
    return static_cast<std::uint16_t>(generator().next() & 0xffffu);
}

std::uint64_t random_u64()
{
    auto& g = generator();
    const std::uint64_t high = g.next();
    return (high << 32) | g.next();
}

} // namespace vessa
