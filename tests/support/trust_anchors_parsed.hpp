// Parses the program's built-in trust anchors now. A process parses them once, at its first TLS
// exchange; under the sanitizers on a busy machine that takes seconds, which a test timing an
// exchange against its limit would count against the server. Fixtures of such tests call this in
// their set-up.
#pragma once

#include "core/tls/trust_anchors.hpp"

namespace vessa::test {

inline void parse_trust_anchors_now()
{
    static_cast<void>(built_in_anchor_certificates());
}

} // namespace vessa::test
