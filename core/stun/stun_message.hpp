// STUN binding messages (RFC 5389, with the RFC 5780 attributes the NAT behaviour tests use):
// building a binding request and reading a binding success answer. Pure, so the reader of
// outside bytes can be tested and fuzzed on its own.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <boost/asio/ip/udp.hpp>

namespace vessa::stun {

using Endpoint = boost::asio::ip::udp::endpoint;
using TransactionId = std::array<std::uint8_t, 12>;

inline constexpr std::uint32_t kMagicCookie = 0x2112A442;

// The CHANGE-REQUEST flags a request can carry.
enum class ChangeRequest : std::uint8_t {
    none,
    address_and_port, // flags 0x06: answer from the other address and the other port
    port,             // flag 0x02: answer from the same address, other port
};

std::vector<std::uint8_t> build_binding_request(const TransactionId& id, ChangeRequest change);

// What an accepted answer told.
struct BindingAnswer {
    std::optional<Endpoint> mapped;   // XOR-MAPPED-ADDRESS, else MAPPED-ADDRESS
    std::optional<Endpoint> other;    // the first OTHER-ADDRESS or CHANGED-ADDRESS
    std::optional<Endpoint> response_origin;
};

// The answer when `datagram` is a binding success for transaction `id`; none for anything else
// (too short, another type, cookie or transaction, a length past the datagram, an attribute whose
// value runs past the datagram).
std::optional<BindingAnswer> read_binding_answer(std::span<const std::uint8_t> datagram, const TransactionId& id);

// An address attribute's value; the XOR form undoes the cookie (and the transaction id for IPv6).
std::optional<Endpoint> decode_stun_address(std::span<const std::uint8_t> value, bool xored, const TransactionId& id);

} // namespace vessa::stun
