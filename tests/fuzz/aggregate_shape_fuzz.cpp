// The community aggregate is a reply from a service on the internet: any body passes the shape
// gate or is refused with a text, without a crash or unbounded recursion, and a body the gate
// accepts is well-formed JSON.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/explorer/aggregate_shape.hpp"
#include "core/json/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const auto shape = vessa::explorer::parse_aggregate_shape(body);
    if (shape && !vessa::json::Json::accept(body)) {
        __builtin_trap();
    }
    if (!shape && shape.error().empty()) {
        __builtin_trap();
    }
    return 0;
}
