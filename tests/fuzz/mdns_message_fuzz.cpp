// The DNS message reader of the LAN scan (mDNS answers and reverse-DNS answers from anyone on the
// network): never crash, never hang, and keep to its bounds; what it builds from the records
// (a host's MdnsInfo) holds for any message.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/lanscan/name_channels.hpp"
#include "core/mdns/dns_message.hpp"
#include "core/mdns/mdns_info.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    for (std::size_t offset = 0; offset < std::min<std::size_t>(size, 64); ++offset) {
        if (const auto name = vessa::mdns::read_dns_name(bytes, offset)) {
            if (name->name.size() > vessa::mdns::kMaxNameChars || name->next > size) {
                __builtin_trap();
            }
        }
    }
    const auto message = vessa::mdns::parse_mdns_message(bytes);
    if (message) {
        if (message->questions.size() > vessa::mdns::kMaxQuestions || message->records.size() > vessa::mdns::kMaxRecords) {
            __builtin_trap();
        }
        const auto info = vessa::mdns::build_mdns_info(message->records);
        for (const auto& service : info.services) {
            if (!vessa::mdns::parse_service_name(service)) {
                __builtin_trap();
            }
        }
    }
    (void)vessa::lanscan::read_reverse_answer(bytes);
    return 0;
}
