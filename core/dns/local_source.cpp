#include "core/dns/local_source.hpp"

namespace vessa {

// Until the interface table is available the system chooses the source, which is what the table
// answers for a destination no interface prefix covers.
IpAddress local_source_for(const IpAddress& server)
{
    return server.is_v4() ? IpAddress(Ipv4Address::any()) : IpAddress(Ipv6Address::any());
}

} // namespace vessa
