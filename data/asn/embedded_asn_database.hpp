// The AS table compiled into the program, made at build time from the pinned source data in
// data/asn (see data/asn/README.md).
#pragma once

#include <cstdint>

#include "core/asndb/asn_database.hpp"

namespace vessa {

// The embedded block with the values fixed when it was built.
AsnBlock embedded_asn_block();

// Installs the embedded block as the process-wide database (start-up calls this once).
void install_embedded_asn_database();

} // namespace vessa
