#include "core/dnsintercept/resolver_identity.hpp"

#include <array>
#include <charconv>
#include <cstdlib>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/asndb/asn_database.hpp"
#include "core/common/address_text.hpp"
#include "platform/base/random.hpp"
#include "core/common/utf8.hpp"
#include "core/net/source_address.hpp"
#include "core/runtime/time_limit.hpp"

namespace vessa::dnsintercept {

namespace {

namespace asio = boost::asio;
using asio::ip::udp;
constexpr auto kNoThrow = asio::as_tuple(asio::use_awaitable);

struct AddressRow {
    Operator owner;
    std::array<std::string_view, 4> addresses;
};

constexpr AddressRow kOperators[] = {
    {Operator::cloudflare, {"1.1.1.1", "1.0.0.1", "2606:4700:4700::1111", "2606:4700:4700::1001"}},
    {Operator::quad9, {"9.9.9.9", "149.112.112.112", "2620:fe::fe", ""}},
    {Operator::opendns, {"208.67.222.222", "208.67.220.220", "", ""}},
    {Operator::google, {"8.8.8.8", "8.8.4.4", "2001:4860:4860::8888", "2001:4860:4860::8844"}},
};

bool is_ascii_lower(char c)
{
    return c >= 'a' && c <= 'z';
}

bool is_ascii_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Three lower-case letters, then digits only, 3 to 8 characters: a Cloudflare data-centre code.
bool is_colo_code(std::string_view text)
{
    if (text.size() < 3 || text.size() > 8) {
        return false;
    }
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (index < 3 ? !is_ascii_lower(text[index]) : !is_ascii_digit(text[index])) {
            return false;
        }
    }
    return true;
}

Packet question_message(std::uint16_t id, const ldns_rdf* name, ldns_rr_type type, ldns_rr_class klass)
{
    Packet packet(ldns_pkt_query_new(ldns_rdf_clone(name), type, klass, LDNS_RD));
    if (packet) {
        ldns_pkt_set_id(packet.get(), id);
    }
    return packet;
}

} // namespace

std::optional<Operator> operator_of(const IpAddress& address)
{
    const std::string text = address_text(address);
    for (const auto& row : kOperators) {
        for (const auto candidate : row.addresses) {
            if (!candidate.empty() && candidate == text) {
                return row.owner;
            }
        }
    }
    return std::nullopt;
}

bool is_google_dns_address(const IpAddress& address)
{
    return operator_of(address) == Operator::google;
}

IdentityQuestion identity_question(Operator owner)
{
    switch (owner) {
    case Operator::cloudflare:
    case Operator::quad9:
        return {kServerIdName, LDNS_RR_TYPE_TXT, LDNS_RR_CLASS_CH};
    case Operator::opendns:
        return {kOpenDnsDebugName, LDNS_RR_TYPE_TXT, LDNS_RR_CLASS_IN};
    case Operator::google:
        return {kMyAddressName, LDNS_RR_TYPE_TXT, LDNS_RR_CLASS_IN};
    }
    return {kMyAddressName, LDNS_RR_TYPE_TXT, LDNS_RR_CLASS_IN};
}

bool in_google_ranges(std::string_view text, const std::vector<std::string>& ranges)
{
    const auto address = parse_ip(text);
    if (!address) {
        return false;
    }
    for (const auto& range : ranges) {
        const auto slash = range.find('/');
        if (slash == std::string::npos) {
            continue;
        }
        const auto network = parse_ip(std::string_view(range).substr(0, slash));
        const std::string_view length_text = std::string_view(range).substr(slash + 1);
        std::uint32_t length = 0;
        const auto [end, error] = std::from_chars(length_text.data(), length_text.data() + length_text.size(), length);
        if (!network || error != std::errc() || end != length_text.data() + length_text.size() || length_text.empty()) {
            continue;
        }
        if (network->is_v4() != address->is_v4() || length > (network->is_v4() ? 32U : 128U)) {
            continue;
        }
        if (prefix_contains(*address, *network, static_cast<std::uint8_t>(length))) {
            return true;
        }
    }
    return false;
}

bool is_genuine_text(Operator owner, std::string_view text, const std::vector<std::string>& google_ranges)
{
    switch (owner) {
    case Operator::cloudflare:
        return is_colo_code(text);
    case Operator::quad9:
        return text.starts_with("res") && text.find('.') != std::string_view::npos;
    case Operator::opendns:
        return text.starts_with("server ");
    case Operator::google:
        return in_google_ranges(text, google_ranges);
    }
    return false;
}

std::vector<std::string> txt_answer_texts(const ldns_pkt* answer)
{
    std::vector<std::string> texts;
    const ldns_rr_list* records = ldns_pkt_answer(answer);
    for (std::size_t index = 0; records != nullptr && index < ldns_rr_list_rr_count(records); ++index) {
        const ldns_rr* record = ldns_rr_list_rr(records, index);
        if (ldns_rr_get_type(record) != LDNS_RR_TYPE_TXT) {
            continue;
        }
        std::string bytes;
        for (std::size_t field = 0; field < ldns_rr_rd_count(record); ++field) {
            const ldns_rdf* rdf = ldns_rr_rdf(record, field);
            const std::uint8_t* data = ldns_rdf_data(rdf);
            const std::size_t size = ldns_rdf_size(rdf);
            // Each field is one length-prefixed character-string.
            for (std::size_t at = 0; at < size;) {
                const std::size_t length = std::min<std::size_t>(data[at], size - at - 1);
                bytes.append(reinterpret_cast<const char*>(data + at + 1), length);
                at += 1 + length;
            }
        }
        texts.push_back(utf8_lossy(bytes));
    }
    return texts;
}

std::uint16_t response_code(const ldns_pkt* answer)
{
    std::uint16_t code = static_cast<std::uint16_t>(ldns_pkt_get_rcode(answer) & 0x0f);
    if (ldns_pkt_edns(answer)) {
        code = static_cast<std::uint16_t>(code | (ldns_pkt_edns_extended_rcode(answer) << 4));
    }
    return code;
}

std::string response_code_mnemonic(std::uint16_t code)
{
    static constexpr std::pair<std::uint16_t, std::string_view> kNames[] = {
        {0, "NoError"}, {1, "FormErr"}, {2, "ServFail"}, {3, "NXDomain"}, {4, "NotImp"}, {5, "Refused"},
        {6, "YXDomain"}, {7, "YXRRSet"}, {8, "NXRRSet"}, {9, "NotAuth"}, {10, "NotZone"}, {16, "BADVERS"},
        {17, "BADKEY"}, {18, "BADTIME"}, {19, "BADMODE"}, {20, "BADNAME"}, {21, "BADALG"}, {22, "BADTRUNC"},
        {23, "BADCOOKIE"},
    };
    for (const auto& [number, name] : kNames) {
        if (number == code) {
            return std::string(name);
        }
    }
    return "Unknown(" + std::to_string(code) + ")";
}

std::optional<Egress> egress_from_texts(const std::vector<std::string>& texts)
{
    for (const auto& text : texts) {
        const auto address = parse_ip(trim_unicode_space(text));
        if (!address) {
            continue;
        }
        Egress egress{.ip = *address};
        if (const auto owner = asn_lookup(*address)) {
            egress.asn = owner->asn;
            if (!owner->name.empty()) {
                egress.network = owner->name;
            }
            const std::string country(trim_unicode_space(owner->country));
            if (!country.empty()) {
                egress.country = country;
            }
        }
        return egress;
    }
    return std::nullopt;
}

asio::awaitable<std::expected<Packet, IdentityFailure>> udp_dns_exchange(udp::socket& socket,
    std::span<std::uint8_t> buffer, std::uint16_t id)
{
    for (;;) {
        auto [error, size] = co_await socket.async_receive(asio::buffer(buffer.data(), buffer.size()), kNoThrow);
        if (error) {
            co_return std::unexpected(IdentityFailure{error.message()});
        }
        auto read = read_dns_packet(std::span<const std::uint8_t>(buffer.data(), size));
        if (!read) {
            continue; // not a DNS message
        }
        Packet answer = std::move(*read);
        if (ldns_pkt_id(answer.get()) != id) {
            continue;
        }
        co_return answer;
    }
}

asio::awaitable<std::expected<Packet, IdentityFailure>> query_resolver_identity(IpAddress server, std::string name,
    ldns_rr_type type, ldns_rr_class klass, std::uint16_t port)
{
    ldns_rdf* raw_name = nullptr;
    const ldns_status status = ldns_str2rdf_dname(&raw_name, name.c_str());
    const std::unique_ptr<ldns_rdf, decltype(&ldns_rdf_deep_free)> owned_name(raw_name, &ldns_rdf_deep_free);
    if (status != LDNS_STATUS_OK || raw_name == nullptr) {
        co_return std::unexpected(IdentityFailure{std::string(ldns_get_errorstr_by_id(status))});
    }
    const std::uint16_t id = random_u16();
    const Packet question = question_message(id, raw_name, type, klass);
    std::uint8_t* wire = nullptr;
    std::size_t wire_size = 0;
    if (!question || ldns_pkt2wire(&wire, question.get(), &wire_size) != LDNS_STATUS_OK) {
        std::free(wire);
        co_return std::unexpected(IdentityFailure{std::string("cannot build the question")});
    }
    const std::vector<std::uint8_t> message(wire, wire + wire_size);
    std::free(wire);

    udp::socket socket(co_await asio::this_coro::executor);
    const auto local = net::local_address_for(server);
    boost::system::error_code error;
    socket.open(local.protocol(), error);
    if (!error) {
        socket.bind(local, error);
    }
    if (!error) {
        socket.connect(udp::endpoint(server, port), error);
    }
    if (error) {
        co_return std::unexpected(IdentityFailure{error.message()});
    }
    auto [send_error, sent] = co_await socket.async_send(asio::buffer(message), kNoThrow);
    if (send_error) {
        co_return std::unexpected(IdentityFailure{send_error.message()});
    }
    std::vector<std::uint8_t> buffer(kIdentityBuffer);
    auto answer = co_await with_time_limit(kIdentityWait, udp_dns_exchange(socket, buffer, id));
    if (!answer) {
        co_return std::unexpected(IdentityFailure{std::nullopt});
    }
    co_return std::move(*answer);
}

} // namespace vessa::dnsintercept
