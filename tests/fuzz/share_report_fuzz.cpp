// The page hands share_preview a saved run and share_send a report; both are read strictly. Any
// JSON is read or refused without a crash; a report read back is written and read again to the
// same value, and a run that reads builds a report that round-trips too and that share_send's
// check accepts.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/json/strict_parse.hpp"
#include "core/share/report_check.hpp"
#include "core/share/share_input.hpp"
#include "core/share/shared_report.hpp"

namespace {

void require_round_trip(const vessa::share::SharedReport& report)
{
    const std::string text = vessa::share::write_shared_report(report);
    const auto again = vessa::share::SharedReport::from_json(vessa::json::Json::parse(text));
    if (!again || !(*again == report) || vessa::share::write_shared_report(*again) != text) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto value = vessa::json::parse_strict(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!value) {
        return 0;
    }
    if (const auto report = vessa::share::SharedReport::from_json(*value)) {
        require_round_trip(*report);
        (void)vessa::share::check_shareable_report(*report);
    }
    if (const auto run = vessa::share::ShareInput::from_json(*value)) {
        const auto report = vessa::share::build_shared_report(*run);
        require_round_trip(report);
        if (!vessa::share::check_shareable_report(report)) {
            __builtin_trap();
        }
    }
    return 0;
}
