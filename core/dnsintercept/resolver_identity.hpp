// Asking a resolver who it is: the identity questions of the known public resolvers, the UDP
// exchange that waits for the matching answer, the TXT texts of an answer and the tests that tell
// a genuine operator's answer from anyone else's.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/udp.hpp>

#include "core/common/address.hpp"
#include "core/dns/ldns.hpp"
#include "core/dns/wire_packet.hpp"
#include "core/dnsintercept/interception_records.hpp"

namespace vessa::dnsintercept {

// Names asked (all absolute).
inline constexpr std::string_view kMyAddressName = "o-o.myaddr.l.google.com.";
inline constexpr std::string_view kOpenDnsDebugName = "debug.opendns.com.";
inline constexpr std::string_view kServerIdName = "id.server.";
inline constexpr std::string_view kUnroutedQuestionName = "www.google.com.";

inline constexpr std::chrono::seconds kIdentityWait{3};
inline constexpr std::size_t kIdentityBuffer = 4'096;

enum class Operator : std::uint8_t { cloudflare, quad9, opendns, google };

// The known public resolver at this address, searched in table order.
std::optional<Operator> operator_of(const IpAddress& address);
bool is_google_dns_address(const IpAddress& address);

struct IdentityQuestion {
    std::string_view name;
    ldns_rr_type type = LDNS_RR_TYPE_TXT;
    ldns_rr_class klass = LDNS_RR_CLASS_IN;
};
IdentityQuestion identity_question(Operator owner);

// Whether some text passes the operator's test; Google's needs its address ranges.
bool is_genuine_text(Operator owner, std::string_view text, const std::vector<std::string>& google_ranges);

// Whether `text` parses, untrimmed, as an address inside one of the prefix texts.
bool in_google_ranges(std::string_view text, const std::vector<std::string>& ranges);

using Packet = LdnsPacket;

// A failure of an identity question: a text, or none after the time-out.
struct IdentityFailure {
    std::optional<std::string> text;
};

// The matching answer of one question sent over UDP to the server's port, waited for 3 s.
boost::asio::awaitable<std::expected<Packet, IdentityFailure>> query_resolver_identity(IpAddress server,
    std::string name, ldns_rr_type type, ldns_rr_class klass, std::uint16_t port = 53);

// The first datagram that decodes as a DNS message with the id; others are ignored.
boost::asio::awaitable<std::expected<Packet, IdentityFailure>> udp_dns_exchange(boost::asio::ip::udp::socket& socket,
    std::span<std::uint8_t> buffer, std::uint16_t id);

// One text per TXT record of the answer section: its strings as UTF-8, joined.
std::vector<std::string> txt_answer_texts(const ldns_pkt* answer);

// The header's and the OPT record's bits together.
std::uint16_t response_code(const ldns_pkt* answer);
// "NoError" ... "BADCOOKIE", else "Unknown(n)".
std::string response_code_mnemonic(std::uint16_t code);

// The first text that, trimmed, is an address, with its network owner.
std::optional<Egress> egress_from_texts(const std::vector<std::string>& texts);

} // namespace vessa::dnsintercept
