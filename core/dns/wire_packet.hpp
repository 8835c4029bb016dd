// Reading a DNS message from the wire into an ldns packet, for every module that takes answers
// from the network.
//
// ldns_wire2pkt keeps only the last TSIG record of a message and loses the memory of every one
// before it, so an answer with several would leak a record each time it is read. A message holds
// at most one TSIG record (the last of its additional section), so such a message is refused
// before ldns builds the packet; its records are counted the way ldns reads them.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>

#include "core/dns/ldns.hpp"

namespace vessa {

struct LdnsPacketFree {
    void operator()(ldns_pkt* packet) const { ldns_pkt_free(packet); }
};
using LdnsPacket = std::unique_ptr<ldns_pkt, LdnsPacketFree>;

// The message as an ldns packet, or why it is not one: ldns's own text for what ldns refuses, and
// "more than one TSIG record" for the above.
std::expected<LdnsPacket, std::string> read_dns_packet(std::span<const std::uint8_t> wire);

} // namespace vessa
