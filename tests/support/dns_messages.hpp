// DNS messages for tests, made from zone-file lines with ldns.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/dns/ldns.hpp"

namespace vessa::test {

struct DnsPacketDeleter {
    void operator()(ldns_pkt* packet) const { ldns_pkt_free(packet); }
};
using DnsPacket = std::unique_ptr<ldns_pkt, DnsPacketDeleter>;

// A response (QR set) with `id` and each record ("www.lab.test. 60 IN A 192.0.2.1") in its section.
DnsPacket response_packet(std::uint16_t id, const std::vector<std::pair<ldns_pkt_section, std::string>>& records);

// A response with id 0 whose answer section holds the records.
DnsPacket answer_packet(const std::vector<std::string>& answer_records);

std::vector<std::uint8_t> wire_of(const ldns_pkt* packet);

// The wire form of answer_packet.
std::vector<std::uint8_t> answer_wire(const std::vector<std::string>& answer_records);

} // namespace vessa::test
