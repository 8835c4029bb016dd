// The bytes a captive-portal check reads from its connection: whatever arrives, the reading must
// not crash, must end once more than 16 KiB came, and may keep the connection only for a whole
// HTTP/1 head with nothing after it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/monitor/captive_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const bool closed : {false, true}) {
        const auto answer = vessa::monitor::assess_captive_answer(bytes, closed);
        if (closed && !answer.done) {
            std::abort();
        }
        if (size > 16'384 && !answer.done) {
            std::abort();
        }
        if (answer.keep && (closed || !answer.http || !bytes.ends_with("\r\n\r\n"))) {
            std::abort();
        }
        if (answer.http && !bytes.starts_with("HTTP/1.")) {
            std::abort();
        }
    }
    return 0;
}
