// DNS answers come from the network: turning any bytes into lookup rows never crashes, and every
// row's text is valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/common/utf8.hpp"
#include "core/dns/answer_records.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto rows = vessa::answer_rows_from_wire(std::span(data, size));
    if (rows) {
        for (const auto& row : *rows) {
            if (vessa::utf8_lossy(row.value) != row.value) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
