#include "core/tlsinspect/cert_info.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>

#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/address_v6.hpp>
#include <openssl/evp.h>

#include "core/common/address_text.hpp"
#include "core/common/utf8.hpp"
#include "core/tlsinspect/der_reader.hpp"

namespace vessa::tlsinspect {
namespace {

constexpr std::uint8_t kBoolean = 0x01;
constexpr std::uint8_t kInteger = 0x02;
constexpr std::uint8_t kBitString = 0x03;
constexpr std::uint8_t kOctetString = 0x04;
constexpr std::uint8_t kObjectIdentifier = 0x06;
constexpr std::uint8_t kUtcTime = 0x17;
constexpr std::uint8_t kBmpString = 0x1E;
constexpr std::uint8_t kSequence = 0x30;
constexpr std::uint8_t kSet = 0x31;
constexpr std::uint8_t kExplicitVersion = 0xA0;
constexpr std::uint8_t kExtensions = 0xA3;
constexpr std::uint8_t kDnsName = 0x82;
constexpr std::uint8_t kIpAddress = 0x87;

constexpr std::array<std::uint8_t, 3> kSubjectAltNameOid{0x55, 0x1D, 0x11};
constexpr std::array<std::uint8_t, 3> kCommonNameOid{0x55, 0x04, 0x03};
constexpr std::array<std::uint8_t, 3> kOrganizationOid{0x55, 0x04, 0x0A};

bool equals(Bytes bytes, std::span<const std::uint8_t> expected)
{
    return std::ranges::equal(bytes, expected);
}

std::string_view as_text(Bytes bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string hex(Bytes bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (auto byte : bytes) {
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 0x0F]);
    }
    return text;
}

// A decimal number of any size, kept as digits, for arcs that do not fit 64 bits.
class BigDecimal {
public:
    explicit BigDecimal(std::uint64_t value)
    {
        do {
            digits_.push_back(static_cast<std::uint8_t>(value % 10));
            value /= 10;
        } while (value != 0);
    }

    void multiply_add(unsigned factor, unsigned addend)
    {
        unsigned carry = addend;
        for (auto& digit : digits_) {
            const unsigned product = digit * factor + carry;
            digit = static_cast<std::uint8_t>(product % 10);
            carry = product / 10;
        }
        while (carry != 0) {
            digits_.push_back(static_cast<std::uint8_t>(carry % 10));
            carry /= 10;
        }
    }

    // Subtracts a small value; the number is known to be larger (it overflowed 64 bits).
    void subtract(unsigned value)
    {
        unsigned borrow = value;
        for (auto& digit : digits_) {
            if (borrow == 0) {
                break;
            }
            const unsigned take = borrow % 10;
            borrow /= 10;
            if (digit >= take) {
                digit = static_cast<std::uint8_t>(digit - take);
            } else {
                digit = static_cast<std::uint8_t>(digit + 10 - take);
                ++borrow;
            }
        }
        while (digits_.size() > 1 && digits_.back() == 0) {
            digits_.pop_back();
        }
    }

    std::string text() const
    {
        std::string out;
        for (auto digit = digits_.rbegin(); digit != digits_.rend(); ++digit) {
            out.push_back(static_cast<char>('0' + *digit));
        }
        return out;
    }

private:
    std::vector<std::uint8_t> digits_; // least significant first
};

// One sub-identifier: its value in 64 bits, or exactly in decimal when it overflowed them.
struct SubIdentifier {
    std::uint64_t value = 0;
    std::optional<BigDecimal> big;
};

void append_arc(std::string& text, const std::string& arc)
{
    if (!text.empty()) {
        text.push_back('.');
    }
    text += arc;
}

// Text read as UTF-16 big-endian: an odd last byte is dropped, unpaired surrogates become U+FFFD.
std::string bmp_text(Bytes bytes)
{
    std::string text;
    const std::size_t units = bytes.size() / 2;
    for (std::size_t index = 0; index < units; ++index) {
        const char32_t unit = static_cast<char32_t>((bytes[2 * index] << 8) | bytes[2 * index + 1]);
        if (unit >= 0xD800 && unit <= 0xDBFF && index + 1 < units) {
            const char32_t low = static_cast<char32_t>((bytes[2 * index + 2] << 8) | bytes[2 * index + 3]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                append_code_point(text, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                ++index;
                continue;
            }
        }
        append_code_point(text, unit >= 0xD800 && unit <= 0xDFFF ? U'\uFFFD' : unit);
    }
    return text;
}

std::string name_value_text(const DerElement& value)
{
    return value.tag == kBmpString ? bmp_text(value.content) : utf8_lossy(as_text(value.content));
}

struct NameParts {
    std::optional<std::string> common_name;
    std::optional<std::string> organization;
};

// The first commonName and organizationName of a Name's content. A malformed element fails.
std::optional<NameParts> read_name(Bytes content)
{
    NameParts parts;
    DerCursor sets(content);
    while (sets.peek_tag() == kSet) {
        auto set = sets.next();
        if (!set) {
            return std::nullopt;
        }
        DerCursor attributes(set->content);
        while (attributes.peek_tag() == kSequence) {
            auto attribute = attributes.next();
            if (!attribute) {
                return std::nullopt;
            }
            DerCursor inside(attribute->content);
            auto oid = inside.next();
            auto value = inside.next();
            if (inside.failed()) {
                return std::nullopt;
            }
            if (!oid || oid->tag != kObjectIdentifier || !value) {
                continue;
            }
            if (equals(oid->content, kCommonNameOid) && !parts.common_name) {
                parts.common_name = name_value_text(*value);
            } else if (equals(oid->content, kOrganizationOid) && !parts.organization) {
                parts.organization = name_value_text(*value);
            }
        }
        if (attributes.failed()) {
            return std::nullopt;
        }
    }
    if (sets.failed()) {
        return std::nullopt;
    }
    return parts;
}

// The names of a subjectAltName value; an empty list when it is not a sequence.
std::optional<std::vector<std::string>> read_alternative_names(Bytes octets)
{
    std::vector<std::string> names;
    DerCursor outer(octets);
    if (outer.peek_tag() != kSequence) {
        return names;
    }
    auto sequence = outer.next();
    if (!sequence) {
        return std::nullopt;
    }
    DerCursor entries(sequence->content);
    while (auto entry = entries.next()) {
        if (entry->tag == kDnsName) {
            names.push_back(utf8_lossy(as_text(entry->content)));
        } else if (entry->tag == kIpAddress && entry->content.size() == 4) {
            boost::asio::ip::address_v4::bytes_type bytes;
            std::ranges::copy(entry->content, bytes.begin());
            names.push_back(address_text(IpAddress(boost::asio::ip::address_v4(bytes))));
        } else if (entry->tag == kIpAddress && entry->content.size() == 16) {
            boost::asio::ip::address_v6::bytes_type bytes;
            std::ranges::copy(entry->content, bytes.begin());
            names.push_back(address_text(boost::asio::ip::address_v6(bytes)));
        }
    }
    if (entries.failed()) {
        return std::nullopt;
    }
    return names;
}

// Walks the extensions element's content; the last subjectAltName met gives the names.
bool read_extensions(Bytes content, std::vector<std::string>& sans)
{
    DerCursor outer(content);
    auto list = outer.expect(kSequence);
    if (!list) {
        return false;
    }
    DerCursor extensions(list->content);
    while (extensions.peek_tag() == kSequence) {
        auto extension = extensions.next();
        if (!extension) {
            return false;
        }
        DerCursor inside(extension->content);
        auto oid = inside.next();
        if (!oid || oid->tag != kObjectIdentifier) {
            if (inside.failed()) {
                return false;
            }
            continue;
        }
        auto value = inside.next();
        if (value && value->tag == kBoolean) {
            value = inside.next();
        }
        if (inside.failed()) {
            return false;
        }
        if (!value || !equals(oid->content, kSubjectAltNameOid) || value->tag != kOctetString) {
            continue;
        }
        auto names = read_alternative_names(value->content);
        if (!names) {
            return false;
        }
        sans = std::move(*names);
    }
    return !extensions.failed();
}

// Significant bits of an unsigned big-endian integer.
std::uint32_t significant_bits(Bytes bytes)
{
    std::size_t first = 0;
    while (first < bytes.size() && bytes[first] == 0) {
        ++first;
    }
    if (first == bytes.size()) {
        return 0;
    }
    const auto leading_zeros = static_cast<std::uint32_t>(std::countl_zero(bytes[first]));
    return static_cast<std::uint32_t>(8 * (bytes.size() - first)) - leading_zeros;
}

// The key fields from the subject public key info's content.
bool read_public_key(Bytes content, CertInfo& info)
{
    DerCursor spki(content);
    auto algorithm = spki.expect(kSequence);
    auto key = spki.expect(kBitString);
    if (!algorithm || !key) {
        return false;
    }
    DerCursor algorithm_fields(algorithm->content);
    auto algorithm_oid = algorithm_fields.expect(kObjectIdentifier);
    if (!algorithm_oid) {
        return false;
    }
    const std::string algorithm_name = oid_to_dotted(algorithm_oid->content);
    info.key_bits.reset();
    info.key_curve.reset();
    if (algorithm_name == "1.2.840.113549.1.1.1") {
        info.key_type = "rsa";
        if (key->content.empty()) {
            return false;
        }
        DerCursor key_cursor(key->content.subspan(1));
        auto rsa_key = key_cursor.expect(kSequence);
        if (!rsa_key) {
            return false;
        }
        DerCursor rsa_fields(rsa_key->content);
        auto modulus = rsa_fields.expect(kInteger);
        if (!modulus) {
            return false;
        }
        info.key_bits = significant_bits(modulus->content);
    } else if (algorithm_name == "1.2.840.10045.2.1") {
        info.key_type = "ec";
        info.key_curve = "";
        auto parameters = algorithm_fields.next();
        if (parameters && parameters->tag == kObjectIdentifier) {
            const std::string curve = oid_to_dotted(parameters->content);
            if (curve == "1.2.840.10045.3.1.7") {
                info.key_curve = "P-256";
                info.key_bits = 256;
            } else if (curve == "1.3.132.0.34") {
                info.key_curve = "P-384";
                info.key_bits = 384;
            } else if (curve == "1.3.132.0.35") {
                info.key_curve = "P-521";
                info.key_bits = 521;
            } else {
                info.key_curve = curve;
            }
        }
    } else if (algorithm_name == "1.3.101.112") {
        info.key_type = "ed25519";
        info.key_bits = 256;
    } else if (algorithm_name == "1.3.101.113") {
        info.key_type = "ed448";
        info.key_bits = 456;
    } else {
        info.key_type = "unknown";
    }
    return true;
}

std::string signature_name(const std::string& dotted)
{
    static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
        {"1.2.840.113549.1.1.5", "sha1WithRSAEncryption"},
        {"1.2.840.113549.1.1.11", "sha256WithRSAEncryption"},
        {"1.2.840.113549.1.1.12", "sha384WithRSAEncryption"},
        {"1.2.840.113549.1.1.13", "sha512WithRSAEncryption"},
        {"1.2.840.113549.1.1.10", "rsassa-pss"},
        {"1.2.840.10045.4.1", "ecdsa-with-SHA1"},
        {"1.2.840.10045.4.3.2", "ecdsa-with-SHA256"},
        {"1.2.840.10045.4.3.3", "ecdsa-with-SHA384"},
        {"1.2.840.10045.4.3.4", "ecdsa-with-SHA512"},
        {"1.3.101.112", "ed25519"},
        {"1.3.101.113", "ed448"},
    };
    for (const auto& [oid, name] : kNames) {
        if (dotted == oid) {
            return std::string(name);
        }
    }
    return dotted;
}

std::string sha256_hex(Bytes bytes)
{
    std::array<std::uint8_t, 32> digest{};
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
    return hex(digest);
}

// A field of the time text as a signed decimal number ("+" or "-" allowed).
std::optional<std::int64_t> time_field(const std::vector<std::string_view>& characters, std::size_t from,
    std::size_t count)
{
    if (from + count > characters.size()) {
        return std::nullopt;
    }
    std::string text;
    for (std::size_t index = from; index < from + count; ++index) {
        text += characters[index];
    }
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    if (at == text.size()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9') {
            return std::nullopt;
        }
        value = value * 10 + (text[at] - '0');
    }
    return negative ? -value : value;
}

// Days from 1970-01-01 in the proleptic Gregorian calendar.
std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day)
{
    const std::int64_t m = month >= 3 ? month - 3 : month + 9;
    const std::int64_t y = month >= 3 ? year : year - 1;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - 400 * era;
    const std::int64_t doy = (153 * m + 2) / 5 + day - 1;
    const std::int64_t doe = 365 * yoe + yoe / 4 - yoe / 100 + doy;
    return 146097 * era + doe - 719468;
}

} // namespace

std::string oid_to_dotted(std::span<const std::uint8_t> content)
{
    std::string text;
    SubIdentifier current;
    bool first = true;
    for (auto byte : content) {
        const unsigned bits = byte & 0x7Fu;
        if (current.big) {
            current.big->multiply_add(128, bits);
        } else if (current.value > (UINT64_MAX >> 7)) {
            // The next shift would lose high bits: carry on exactly in decimal.
            current.big.emplace(current.value);
            current.big->multiply_add(128, bits);
        } else {
            current.value = (current.value << 7) | bits;
        }
        if (byte & 0x80u) {
            continue;
        }
        if (first) {
            first = false;
            if (current.big) {
                current.big->subtract(80);
                append_arc(text, "2");
                append_arc(text, current.big->text());
            } else if (current.value < 40) {
                append_arc(text, "0");
                append_arc(text, std::to_string(current.value));
            } else if (current.value < 80) {
                append_arc(text, "1");
                append_arc(text, std::to_string(current.value - 40));
            } else {
                append_arc(text, "2");
                append_arc(text, std::to_string(current.value - 80));
            }
        } else {
            append_arc(text, current.big ? current.big->text() : std::to_string(current.value));
        }
        current = SubIdentifier{};
    }
    return text;
}

std::optional<std::int64_t> certificate_time(std::uint8_t tag, std::span<const std::uint8_t> content)
{
    const std::string_view text = as_text(content);
    if (!is_valid_utf8(text)) {
        return std::nullopt;
    }
    std::vector<std::string_view> characters;
    for (std::size_t at = 0; at < text.size();) {
        const auto point = code_point_at(text, at);
        characters.push_back(text.substr(at, point.length));
        at += point.length;
    }
    std::int64_t year = 0;
    std::size_t rest = 0;
    if (tag == kUtcTime) {
        auto short_year = time_field(characters, 0, 2);
        if (!short_year) {
            return std::nullopt;
        }
        year = *short_year < 50 ? 2000 + *short_year : 1900 + *short_year;
        rest = 2;
    } else {
        auto full_year = time_field(characters, 0, 4);
        if (!full_year) {
            return std::nullopt;
        }
        year = *full_year;
        rest = 4;
    }
    auto month = time_field(characters, rest, 2);
    auto day = time_field(characters, rest + 2, 2);
    auto hour = time_field(characters, rest + 4, 2);
    auto minute = time_field(characters, rest + 6, 2);
    if (!month || !day || !hour || !minute) {
        return std::nullopt;
    }
    const std::int64_t second = time_field(characters, rest + 8, 2).value_or(0);
    return days_from_civil(year, *month, *day) * 86400 + *hour * 3600 + *minute * 60 + second;
}

std::optional<CertInfo> summarize_certificate(std::span<const std::uint8_t> der)
{
    DerCursor input(der);
    auto certificate = input.expect(kSequence);
    if (!certificate) {
        return std::nullopt;
    }
    DerCursor certificate_fields(certificate->content);
    auto to_be_signed = certificate_fields.expect(kSequence);
    if (!to_be_signed) {
        return std::nullopt;
    }
    DerCursor fields(to_be_signed->content);
    auto serial = fields.next();
    if (serial && serial->tag == kExplicitVersion) {
        serial = fields.next();
    }
    if (!serial || serial->tag != kInteger) {
        return std::nullopt;
    }
    CertInfo info;
    Bytes serial_bytes = serial->content;
    if (serial_bytes.size() > 1 && serial_bytes[0] == 0x00) {
        serial_bytes = serial_bytes.subspan(1);
    }
    info.serial = hex(serial_bytes);

    auto signature = fields.expect(kSequence);
    if (!signature) {
        return std::nullopt;
    }
    DerCursor signature_fields(signature->content);
    auto signature_oid = signature_fields.expect(kObjectIdentifier);
    auto issuer = fields.expect(kSequence);
    auto validity = fields.expect(kSequence);
    auto subject = fields.expect(kSequence);
    auto public_key = fields.expect(kSequence);
    if (!signature_oid || !issuer || !validity || !subject || !public_key) {
        return std::nullopt;
    }
    info.sig_alg = signature_name(oid_to_dotted(signature_oid->content));

    DerCursor times(validity->content);
    auto start = times.next();
    auto end = times.next();
    if (!start || !end) {
        return std::nullopt;
    }
    auto not_before = certificate_time(start->tag, start->content);
    auto not_after = certificate_time(end->tag, end->content);
    if (!not_before || !not_after) {
        return std::nullopt;
    }
    info.not_before = *not_before;
    info.not_after = *not_after;

    while (auto element = fields.next()) {
        if (element->tag == kExtensions && !read_extensions(element->content, info.sans)) {
            return std::nullopt;
        }
    }
    if (fields.failed() || !read_public_key(public_key->content, info)) {
        return std::nullopt;
    }
    auto subject_parts = read_name(subject->content);
    auto issuer_parts = read_name(issuer->content);
    if (!subject_parts || !issuer_parts) {
        return std::nullopt;
    }
    info.subject_cn = std::move(subject_parts->common_name);
    info.subject_org = std::move(subject_parts->organization);
    info.issuer_cn = std::move(issuer_parts->common_name);
    info.issuer_org = std::move(issuer_parts->organization);
    info.sha256 = sha256_hex(der);
    info.self_signed = std::ranges::equal(subject->content, issuer->content);
    return info;
}

json::Json to_json(const CertInfo& info)
{
    json::Json out = json::Json::object();
    json::put_nullable(out, "subjectCn", info.subject_cn);
    json::put_nullable(out, "subjectOrg", info.subject_org);
    out["sans"] = info.sans;
    json::put_nullable(out, "issuerCn", info.issuer_cn);
    json::put_nullable(out, "issuerOrg", info.issuer_org);
    out["notBefore"] = info.not_before;
    out["notAfter"] = info.not_after;
    out["keyType"] = info.key_type;
    json::put_nullable(out, "keyBits", info.key_bits);
    json::put_nullable(out, "keyCurve", info.key_curve);
    out["sigAlg"] = info.sig_alg;
    out["sha256"] = info.sha256;
    out["serial"] = info.serial;
    out["selfSigned"] = info.self_signed;
    return out;
}

} // namespace vessa::tlsinspect
