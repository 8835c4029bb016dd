// The fuzz executable runs the target its own name says: build/test/tests/fuzz/<name>_fuzz is a
// link to it. libFuzzer calls LLVMFuzzerInitialize once, before any input.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz_dispatch.hpp"

namespace {

int (*chosen_target)(const std::uint8_t*, std::size_t) = nullptr;

std::string_view program_name(const char* path)
{
    std::string_view name(path);
    if (const auto slash = name.rfind('/'); slash != std::string_view::npos) {
        name.remove_prefix(slash + 1);
    }
    return name;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    const std::string_view name = *argc > 0 ? program_name((*argv)[0]) : std::string_view();
    for (const auto& target : vessa::fuzz::targets()) {
        if (target.name == name) {
            chosen_target = target.run;
            return 0;
        }
    }
    std::fprintf(stderr, "vessa_fuzzers: run it through a target's link (build/test/tests/fuzz/<name>_fuzz); targets:\n");
    for (const auto& target : vessa::fuzz::targets()) {
        std::fprintf(stderr, "  %.*s\n", static_cast<int>(target.name.size()), target.name.data());
    }
    std::exit(2);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return chosen_target(data, size);
}
