#include "core/tlsinspect/cert_info.hpp"
#include "core/tlsinspect/der_reader.hpp"
#include "tests/core/tlsinspect/der_test_support.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace vessa::tlsinspect {
namespace {

using namespace testing;

std::optional<CertInfo> summarize(const Der& der)
{
    return summarize_certificate(der);
}

TEST(CertInfoTest, OrdinaryCertificateIsSummarised)
{
    TbsParts parts;
    parts.issuer = seq({attribute(kOrganization, 0x13, text("Issuer Org")), attribute(kCommonName, 0x0C, text("Issuer CA"))});
    auto info = summarize(certificate(parts));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->subject_cn, "leaf.example");
    EXPECT_EQ(info->subject_org, std::nullopt);
    EXPECT_EQ(info->issuer_cn, "Issuer CA");
    EXPECT_EQ(info->issuer_org, "Issuer Org");
    EXPECT_EQ(info->not_before, 1704067200);
    EXPECT_EQ(info->not_after, 1735689600);
    EXPECT_EQ(info->key_type, "ec");
    EXPECT_EQ(info->key_curve, "P-256");
    EXPECT_EQ(info->key_bits, 256u);
    EXPECT_EQ(info->sig_alg, "sha256WithRSAEncryption");
    EXPECT_EQ(info->serial, "0102");
    EXPECT_EQ(info->sha256.size(), 64u);
    EXPECT_FALSE(info->self_signed);
    EXPECT_TRUE(info->sans.empty()); // a version 1 style certificate without extensions

    const auto written = to_json(*info);
    std::vector<std::string> keys;
    for (const auto& item : written.items()) {
        keys.push_back(item.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"subjectCn", "subjectOrg", "sans", "issuerCn", "issuerOrg", "notBefore",
                        "notAfter", "keyType", "keyBits", "keyCurve", "sigAlg", "sha256", "serial", "selfSigned"}));
    EXPECT_TRUE(written["subjectOrg"].is_null());
}

TEST(CertInfoTest, SerialNumbers)
{
    const std::pair<Der, std::string> cases[] = {
        {{0x00, 0x8F, 0x01}, "8f01"},
        {{0x00}, "00"},
        {{}, ""},
        {{0x00, 0xFF}, "ff"},
        {{0x7F, 0x00}, "7f00"},
    };
    for (const auto& [content, expected] : cases) {
        TbsParts parts;
        parts.serial = tlv(0x02, content);
        auto info = summarize(certificate(parts));
        ASSERT_TRUE(info) << expected;
        EXPECT_EQ(info->serial, expected);
    }
}

TEST(CertInfoTest, Times)
{
    const std::tuple<std::uint8_t, std::string, std::optional<std::int64_t>> cases[] = {
        {0x17, "491231235959Z", 2524607999},    // 2049-12-31 23:59:59
        {0x17, "500101000000Z", -631152000},    // 1950-01-01
        {0x17, "2401010000Z", 1704067200},      // no seconds
        {0x18, "20500101000000Z", 2524608000},  // four-digit year
        {0x18, "19691231235959Z", -1},
        {0x18, "20000229120000.5Z", 951825600}, // a fraction is not read
        {0x17, "24010100", std::nullopt},        // no minute
        {0x17, "2401xx0000Z", std::nullopt},     // day is not a number
        {0x18, "202", std::nullopt},             // too short for its year
        {0x17, "+401010000Z", 1072915200},       // a signed field: "+4" is the year 2004
    };
    for (const auto& [tag, value, expected] : cases) {
        auto seconds = certificate_time(tag, text(value));
        EXPECT_EQ(seconds, expected) << value;
    }
    EXPECT_EQ(certificate_time(0x17, Der{0x32, 0x34, 0xFF, 0x31}), std::nullopt); // not UTF-8
}

TEST(CertInfoTest, ObjectIdentifiers)
{
    const std::pair<Der, std::string> cases[] = {
        {kSha256WithRsa, "1.2.840.113549.1.1.11"},
        {{0x55, 0x1D, 0x11}, "2.5.29.17"},
        {{0x27}, "0.39"},
        {{0x4F}, "1.39"},
        {{0x88, 0x37}, "2.999"},
        {{}, ""},
        {{0x2A, 0x86}, "1.2"}, // an incomplete last sub-identifier is ignored
        // An arc of 2^64 needs ten base-128 bytes and must not wrap to 0.
        {{0x2A, 0x82, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}, "1.2.18446744073709551616"},
        {{0x2A, 0x81, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, "1.2.18446744073709551615"},
        // A long first sub-identifier: 2 and value − 80, exactly.
        {{0x82, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}, "2.18446744073709551536"},
    };
    for (const auto& [content, expected] : cases) {
        EXPECT_EQ(oid_to_dotted(content), expected);
    }
}

TEST(CertInfoTest, DerElements)
{
    struct Case {
        Der bytes;
        std::optional<std::uint8_t> tag;
        Der content;
        Der rest;
    };
    const Case cases[] = {
        {{0x30, 0x03, 0x02, 0x01, 0x05, 0xFF}, 0x30, {0x02, 0x01, 0x05}, {0xFF}},
        {{0x30, 0x81, 0x02, 0xAA, 0xBB}, 0x30, {0xAA, 0xBB}, {}},
        {{0x30, 0x05, 0x01, 0x02}, std::nullopt, {}, {}},
        {{0x30}, std::nullopt, {}, {}},
        {{0x30, 0x80, 0x00, 0x00}, std::nullopt, {}, {}},                  // indefinite
        {{0x30, 0x85, 0, 0, 0, 0, 1, 0}, std::nullopt, {}, {}},             // five length bytes
        {{0x30, 0x84, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}, std::nullopt, {}, {}}, // 2^32 − 1 must not wrap
        {{0x30, 0x84, 0xFF, 0xFF, 0xFF, 0xFA, 0x00, 0x00}, std::nullopt, {}, {}},
        {{0x30, 0x82, 0x00}, std::nullopt, {}, {}},                         // length bytes cut short
        {{0x04, 0x82, 0x00, 0x01, 0x7A}, 0x04, {0x7A}, {}},                 // non-minimal long form
    };
    for (const auto& item : cases) {
        auto element = read_der_tlv(item.bytes);
        ASSERT_EQ(element.has_value(), item.tag.has_value());
        if (element) {
            EXPECT_EQ(element->tag, *item.tag);
            EXPECT_EQ(Der(element->content.begin(), element->content.end()), item.content);
            EXPECT_EQ(Der(element->rest.begin(), element->rest.end()), item.rest);
        }
    }
}

TEST(CertInfoTest, Names)
{
    // Two commonNames keep the first; a BMPString is UTF-16 big-endian with an unpaired surrogate
    // and an odd byte; invalid UTF-8 is replaced.
    TbsParts parts;
    parts.subject = seq({
        attribute(kCommonName, 0x1E, Der{0x00, 0x41, 0x00, 0xE9, 0xD8, 0x3D, 0xDE, 0x00, 0xD8, 0x00, 0x00, 0x42, 0x43}),
        attribute(kCommonName, 0x0C, text("second")),
        attribute(kOrganization, 0x0C, Der{'O', 0xFF, 'k'}),
    });
    parts.issuer = seq({attribute(Der{0x55, 0x04, 0x06}, 0x13, text("NL"))});
    auto info = summarize(certificate(parts));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->subject_cn, "A\u00e9\U0001F600\uFFFDB");
    EXPECT_EQ(info->subject_org, "O\uFFFDk");
    EXPECT_EQ(info->issuer_cn, std::nullopt);
    EXPECT_EQ(info->issuer_org, std::nullopt);
}

TEST(CertInfoTest, SelfSignedIsByteEquality)
{
    const Der name_utf8 = seq({attribute(kCommonName, 0x0C, text("Same"))});
    const Der name_printable = seq({attribute(kCommonName, 0x13, text("Same"))});
    const std::tuple<Der, Der, bool> cases[] = {
        {name_utf8, name_utf8, true},
        {name_utf8, name_printable, false},
    };
    for (const auto& [subject, issuer, expected] : cases) {
        TbsParts parts;
        parts.subject = subject;
        parts.issuer = issuer;
        auto info = summarize(certificate(parts));
        ASSERT_TRUE(info);
        EXPECT_EQ(info->self_signed, expected);
    }
}

TEST(CertInfoTest, AlternativeNames)
{
    const Der names = seq({
        tlv(0x82, text("www.example")),
        tlv(0x81, text("mail@example")),                      // e-mail: skipped
        tlv(0x87, Der{192, 0, 2, 1}),
        tlv(0x87, Der{0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}),
        tlv(0x87, Der{1, 2, 3}),                              // odd length: skipped
    });
    const Der other_extension = seq({oid(Der{0x55, 0x1D, 0x13}), tlv(0x04, seq({}))});
    struct Case {
        const char* what;
        Der extensions;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"plain", seq({other_extension, san_extension(names)}), {"www.example", "192.0.2.1", "2001:db8::1"}},
        {"critical", seq({san_extension(names, true)}), {"www.example", "192.0.2.1", "2001:db8::1"}},
        {"the last counts", seq({san_extension(names), san_extension(seq({tlv(0x82, text("b.example"))}))}), {"b.example"}},
        {"not a sequence inside", seq({san_extension(tlv(0x04, text("x")))}), {}},
        {"an extension without an OID is skipped", seq({seq({tlv(0x02, Der{1})}), san_extension(names)}),
            {"www.example", "192.0.2.1", "2001:db8::1"}},
        {"another tag ends the list", cat({seq({seq({oid(Der{0x55, 0x1D, 0x11})})}), tlv(0x02, Der{1})}), {}},
    };
    for (const auto& item : cases) {
        TbsParts parts;
        parts.extensions = item.extensions;
        auto info = summarize(certificate(parts));
        ASSERT_TRUE(info) << item.what;
        EXPECT_EQ(info->sans, item.expected) << item.what;
    }
}

TEST(CertInfoTest, Keys)
{
    Der modulus(257, 0xAB);
    modulus[0] = 0x00;
    modulus[1] = 0x80;
    const Der rsa = seq({seq({oid(kRsaEncryption), tlv(0x05, {})}),
        tlv(0x03, cat({Der{0x00}, seq({tlv(0x02, modulus), tlv(0x02, Der{0x01, 0x00, 0x01})})}))});
    const auto ec_on = [](Der curve) { return seq({seq({oid(kEcPublicKey), oid(curve)}), tlv(0x03, Der{0})}); };
    const Der p256 = ec_on({0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07});
    const Der p384 = ec_on({0x2B, 0x81, 0x04, 0x00, 0x22});
    const Der p521 = ec_on({0x2B, 0x81, 0x04, 0x00, 0x23});
    const Der secp256k1 = ec_on({0x2B, 0x81, 0x04, 0x00, 0x0A});
    const Der ec_null = seq({seq({oid(kEcPublicKey), tlv(0x05, {})}), tlv(0x03, Der{0})});
    const Der ed25519 = seq({seq({oid(Der{0x2B, 0x65, 0x70})}), tlv(0x03, Der{0})});
    const Der ed448 = seq({seq({oid(Der{0x2B, 0x65, 0x71})}), tlv(0x03, Der{0})});
    const Der dsa = seq({seq({oid(Der{0x2A, 0x86, 0x48, 0xCE, 0x38, 0x04, 0x01})}), tlv(0x03, Der{0})});
    struct Case {
        Der key;
        std::string type;
        std::optional<std::uint32_t> bits;
        std::optional<std::string> curve;
    };
    const Case cases[] = {
        {rsa, "rsa", 2048, std::nullopt},
        {p256, "ec", 256, "P-256"},
        {p384, "ec", 384, "P-384"},
        {p521, "ec", 521, "P-521"},
        {secp256k1, "ec", std::nullopt, "1.3.132.0.10"},
        {ec_null, "ec", std::nullopt, ""},
        {ed25519, "ed25519", 256, std::nullopt},
        {ed448, "ed448", 456, std::nullopt},
        {dsa, "unknown", std::nullopt, std::nullopt},
    };
    for (const auto& item : cases) {
        TbsParts parts;
        parts.key = item.key;
        SCOPED_TRACE(item.type + " " + item.curve.value_or("-"));
        auto info = summarize(certificate(parts));
        ASSERT_TRUE(info);
        EXPECT_EQ(info->key_type, item.type);
        EXPECT_EQ(info->key_bits, item.bits);
        EXPECT_EQ(info->key_curve, item.curve);
    }
}

TEST(CertInfoTest, SignatureAlgorithmNames)
{
    const std::pair<Der, std::string> cases[] = {
        {{0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x04, 0x03, 0x02}, "ecdsa-with-SHA256"},
        {{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0A}, "rsassa-pss"},
        {{0x2B, 0x65, 0x70}, "ed25519"},
        {{0x2A, 0x03}, "1.2.3"},
    };
    for (const auto& [algorithm, expected] : cases) {
        TbsParts parts;
        parts.signature = seq({oid(algorithm)});
        auto info = summarize(certificate(parts));
        ASSERT_TRUE(info);
        EXPECT_EQ(info->sig_alg, expected);
    }
}

TEST(CertInfoTest, UnreadableStructuresGiveNoSummary)
{
    const Der rsa_without_modulus = seq({seq({oid(kRsaEncryption)}), tlv(0x03, cat({Der{0x00}, seq({})}))});
    const Der rsa_empty_bits = seq({seq({oid(kRsaEncryption)}), tlv(0x03, {})});
    struct Case {
        const char* what;
        std::function<void(TbsParts&)> change;
    };
    const Case cases[] = {
        {"serial not an integer", [](TbsParts& p) { p.serial = tlv(0x04, Der{1}); }},
        {"no signature algorithm OID", [](TbsParts& p) { p.signature = seq({tlv(0x05, {})}); }},
        {"issuer not a sequence", [](TbsParts& p) { p.issuer = set({}); }},
        {"a time without minutes", [](TbsParts& p) { p.validity = utc_validity("2401010", "250101000000Z"); }},
        {"one time only", [](TbsParts& p) { p.validity = seq({tlv(0x17, text("240101000000Z"))}); }},
        {"extensions not a sequence", [](TbsParts& p) { p.extensions = tlv(0x02, Der{1}); }},
        {"RSA key without modulus", [&](TbsParts& p) { p.key = rsa_without_modulus; }},
        {"RSA key without bits", [&](TbsParts& p) { p.key = rsa_empty_bits; }},
        {"indefinite length inside the subject", [](TbsParts& p) { p.subject = Der{0x30, 0x04, 0x31, 0x80, 0x00, 0x00}; }},
    };
    for (const auto& item : cases) {
        TbsParts parts;
        item.change(parts);
        EXPECT_FALSE(summarize(certificate(parts))) << item.what;
    }
    EXPECT_FALSE(summarize(Der{0x30, 0x80}));
    EXPECT_FALSE(summarize(Der{}));
    EXPECT_FALSE(summarize(seq({tlv(0x02, Der{1})})));
    // A certificate length near 2^32 over a few bytes.
    EXPECT_FALSE(summarize(Der{0x30, 0x84, 0xFF, 0xFF, 0xFF, 0xFF, 0x30, 0x00}));
}

TEST(CertInfoTest, FingerprintCoversTheWholeInput)
{
    const Der der = certificate(TbsParts{});
    auto info = summarize(der);
    ASSERT_TRUE(info);
    Der longer = der;
    longer.push_back(0x00);
    auto with_trailer = summarize(longer);
    ASSERT_TRUE(with_trailer);
    EXPECT_NE(info->sha256, with_trailer->sha256);
}

} // namespace
} // namespace vessa::tlsinspect
