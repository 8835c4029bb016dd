#include "tests/support/dns_messages.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

namespace vessa::test {

DnsPacket response_packet(std::uint16_t id, const std::vector<std::pair<ldns_pkt_section, std::string>>& records)
{
    DnsPacket packet(ldns_pkt_new());
    ldns_pkt_set_id(packet.get(), id);
    ldns_pkt_set_qr(packet.get(), true);
    for (const auto& [section, line] : records) {
        ldns_rr* record = nullptr;
        EXPECT_EQ(ldns_rr_new_frm_str(&record, line.c_str(), 3600, nullptr, nullptr), LDNS_STATUS_OK) << line;
        ldns_pkt_push_rr(packet.get(), section, record);
    }
    return packet;
}

DnsPacket answer_packet(const std::vector<std::string>& answer_records)
{
    std::vector<std::pair<ldns_pkt_section, std::string>> records;
    for (const auto& line : answer_records) {
        records.emplace_back(LDNS_SECTION_ANSWER, line);
    }
    return response_packet(0, records);
}

std::vector<std::uint8_t> wire_of(const ldns_pkt* packet)
{
    std::uint8_t* wire = nullptr;
    std::size_t size = 0;
    EXPECT_EQ(ldns_pkt2wire(&wire, packet, &size), LDNS_STATUS_OK);
    std::vector<std::uint8_t> bytes(wire, wire + size);
    std::free(wire);
    return bytes;
}

std::vector<std::uint8_t> answer_wire(const std::vector<std::string>& answer_records)
{
    return wire_of(answer_packet(answer_records).get());
}

} // namespace vessa::test
