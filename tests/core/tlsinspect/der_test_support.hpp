// Small DER builders for certificate tests: elements by tag and content, and a certificate put
// together from its to-be-signed parts, each replaceable to show one fault.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace vessa::tlsinspect::testing {

using Der = std::vector<std::uint8_t>;

inline Der tlv(std::uint8_t tag, const Der& content)
{
    Der out{tag};
    const std::size_t size = content.size();
    if (size < 0x80) {
        out.push_back(static_cast<std::uint8_t>(size));
    } else if (size < 0x100) {
        out.insert(out.end(), {0x81, static_cast<std::uint8_t>(size)});
    } else {
        out.insert(out.end(), {0x82, static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)});
    }
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

inline Der cat(std::initializer_list<Der> parts)
{
    Der out;
    for (const auto& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

inline Der text(const std::string& value)
{
    return Der(value.begin(), value.end());
}

inline Der seq(std::initializer_list<Der> parts) { return tlv(0x30, cat(parts)); }
inline Der set(std::initializer_list<Der> parts) { return tlv(0x31, cat(parts)); }
inline Der oid(const Der& content) { return tlv(0x06, content); }

inline const Der kCommonName{0x55, 0x04, 0x03};
inline const Der kOrganization{0x55, 0x04, 0x0A};
inline const Der kSha256WithRsa{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0B};
inline const Der kEcPublicKey{0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01};
inline const Der kP256{0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07};
inline const Der kRsaEncryption{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01};

inline Der attribute(const Der& type, std::uint8_t string_tag, const Der& value)
{
    return set({seq({oid(type), tlv(string_tag, value)})});
}

inline Der utc_validity(const std::string& from, const std::string& until)
{
    return seq({tlv(0x17, text(from)), tlv(0x17, text(until))});
}

inline Der ec_key()
{
    return seq({seq({oid(kEcPublicKey), oid(kP256)}), tlv(0x03, Der{0x00, 0x04, 0x01, 0x02})});
}

inline Der san_extension(const Der& names, bool critical = false)
{
    Der inner = critical ? cat({oid(Der{0x55, 0x1D, 0x11}), tlv(0x01, Der{0xFF}), tlv(0x04, names)})
                         : cat({oid(Der{0x55, 0x1D, 0x11}), tlv(0x04, names)});
    return tlv(0x30, inner);
}

// The parts of a to-be-signed certificate; each defaults to something ordinary.
struct TbsParts {
    std::optional<Der> version = tlv(0xA0, tlv(0x02, Der{0x02}));
    Der serial = tlv(0x02, Der{0x01, 0x02});
    Der signature = seq({oid(kSha256WithRsa), tlv(0x05, {})});
    Der issuer = seq({attribute(kCommonName, 0x0C, text("Issuer CA"))});
    Der validity = utc_validity("240101000000Z", "250101000000Z");
    Der subject = seq({attribute(kCommonName, 0x0C, text("leaf.example"))});
    Der key = ec_key();
    std::optional<Der> extensions;      // the SEQUENCE of extensions, wrapped in 0xA3 here
    std::vector<Der> trailing;          // anything after the key (unique identifiers)
};

inline Der certificate(const TbsParts& parts)
{
    Der tbs;
    if (parts.version) {
        tbs = cat({tbs, *parts.version});
    }
    tbs = cat({tbs, parts.serial, parts.signature, parts.issuer, parts.validity, parts.subject, parts.key});
    for (const auto& extra : parts.trailing) {
        tbs = cat({tbs, extra});
    }
    if (parts.extensions) {
        tbs = cat({tbs, tlv(0xA3, *parts.extensions)});
    }
    return seq({tlv(0x30, tbs), seq({oid(kSha256WithRsa)}), tlv(0x03, Der{0x00})});
}

} // namespace vessa::tlsinspect::testing
