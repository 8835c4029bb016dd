#include "core/localhop/candidates.hpp"

#include <algorithm>

#include "core/localhop/classify_hop.hpp"

namespace vessa::localhop {

std::vector<Ipv4Address> candidate_addresses(std::optional<Ipv4Address> private_wan,
                                             std::optional<Ipv4Address> local, Ipv4Address router)
{
    std::vector<Ipv4Address> list;
    if (private_wan) {
        for (const auto octet : kWanCandidateOctets) {
            const Ipv4Address address((private_wan->to_uint() & 0xFFFFFF00u) | octet);
            if (address != *private_wan) {
                list.push_back(address);
            }
        }
    }
    for (const auto& known : kKnownModemAddresses) {
        if ((local && same_subnet24(known, *local)) || known == router || std::ranges::find(list, known) != list.end()) {
            continue;
        }
        list.push_back(known);
    }
    return list;
}

} // namespace vessa::localhop
