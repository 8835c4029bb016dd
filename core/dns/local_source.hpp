// The local address a query to a name server leaves from. The interface table that chooses it
// belongs to the network-interface module; this is the one place the DNS code asks it.
#pragma once

#include "core/common/address.hpp"

namespace vessa {

// The local address that routes to `server`, or the unspecified address of its family.
IpAddress local_source_for(const IpAddress& server);

} // namespace vessa
