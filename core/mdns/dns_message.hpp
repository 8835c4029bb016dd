// The small DNS message codec of the LAN scan: queries written for mDNS and reverse lookups, and a
// reader of the answers any device on the network may send. The reader is bounded everywhere
// (questions, records, name length, pointer jumps) and never loops: a compression pointer must
// point back into what came before it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vessa::mdns {

inline constexpr std::uint16_t kTypeA = 1;
inline constexpr std::uint16_t kTypePtr = 12;
inline constexpr std::uint16_t kTypeTxt = 16;
inline constexpr std::uint16_t kTypeAaaa = 28;
inline constexpr std::uint16_t kTypeSrv = 33;

inline constexpr std::size_t kMaxQuestions = 32;
inline constexpr std::size_t kMaxRecords = 512;
inline constexpr std::size_t kMaxPointerJumps = 16;
inline constexpr std::size_t kMaxNameChars = 255;

struct Question {
    std::string name;
    std::uint16_t type = 0;

    friend bool operator==(const Question&, const Question&) = default;
};

struct AData {
    std::array<std::uint8_t, 4> address{};
};
struct AaaaData {
    std::array<std::uint8_t, 16> address{};
};
struct PtrData {
    std::string target;
};
struct SrvData {
    std::string target;
    std::uint16_t port = 0;
};
struct TxtData {
    // Keys in ASCII lower case; values as sent (invalid UTF-8 replaced).
    std::vector<std::pair<std::string, std::string>> pairs;
};
struct OtherData {};

using MdnsRecordData = std::variant<OtherData, AData, AaaaData, PtrData, SrvData, TxtData>;

struct MdnsRecord {
    std::string name;
    std::uint16_t type = 0;
    MdnsRecordData data;
};

struct MdnsMessage {
    std::uint16_t id = 0;
    bool isResponse = false;
    std::uint8_t resultCode = 0;
    std::vector<Question> questions;
    // Answer, authority and additional records in message order.
    std::vector<MdnsRecord> records;
};

struct ReadName {
    std::string name;
    std::size_t next = 0; // the offset just after the name where it started
};

// Appends the name as labels (trailing dots dropped, no compression); false, leaving `out`
// unchanged, when a label is empty or longer than 63 bytes.
bool encode_dns_name(std::string_view name, std::vector<std::uint8_t>& out);

// A query with the questions that encode (class IN with the unicast-response bit); the others are
// left out and not counted.
std::vector<std::uint8_t> build_mdns_query(std::uint16_t id, std::span<const Question> questions);

// A standard recursive query for one name and type (class IN): the reverse lookups' form.
std::vector<std::uint8_t> build_dns_query(std::uint16_t id, std::string_view name, std::uint16_t type);

std::optional<ReadName> read_dns_name(std::span<const std::uint8_t> message, std::size_t offset);

// Nothing for a message shorter than its header, with more than 32 questions or 512 records, or
// with a question that cannot be read; records after the first unreadable one are dropped.
std::optional<MdnsMessage> parse_mdns_message(std::span<const std::uint8_t> message);

} // namespace vessa::mdns
