// The certificate summary against OpenSSL's own parser on the same certificates: every built-in
// trust anchor, and certificates made here with each key kind, name form and alternative name.
#include "core/tlsinspect/cert_info.hpp"
#include "core/tls/trust_anchors.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ctime>
#include <functional>
#include <map>

#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509v3.h>

namespace vessa::tlsinspect {
namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;

std::vector<std::uint8_t> der_of(X509* certificate)
{
    unsigned char* buffer = nullptr;
    const int length = i2d_X509(certificate, &buffer);
    std::vector<std::uint8_t> der(buffer, buffer + std::max(length, 0));
    OPENSSL_free(buffer);
    return der;
}

std::optional<std::string> openssl_name_entry(const X509_NAME* name, int nid)
{
    const int index = X509_NAME_get_index_by_NID(name, nid, -1);
    if (index < 0) {
        return std::nullopt;
    }
    unsigned char* text = nullptr;
    const int length = ASN1_STRING_to_UTF8(&text, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index)));
    std::string value(reinterpret_cast<char*>(text), std::max(length, 0));
    OPENSSL_free(text);
    return value;
}

std::int64_t openssl_time(const ASN1_TIME* time)
{
    std::tm parts{};
    EXPECT_EQ(ASN1_TIME_to_tm(time, &parts), 1);
    return static_cast<std::int64_t>(timegm(&parts));
}

std::string openssl_hex(const unsigned char* data, std::size_t size)
{
    std::string text;
    char pair[3];
    for (std::size_t index = 0; index < size; ++index) {
        std::snprintf(pair, sizeof pair, "%02x", data[index]);
        text += pair;
    }
    return text;
}

std::vector<std::string> openssl_alternative_names(X509* certificate)
{
    std::vector<std::string> names;
    auto* general = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr));
    for (int index = 0; index < sk_GENERAL_NAME_num(general); ++index) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(general, index);
        if (name->type == GEN_DNS) {
            names.emplace_back(reinterpret_cast<const char*>(ASN1_STRING_get0_data(name->d.dNSName)),
                ASN1_STRING_length(name->d.dNSName));
        } else if (name->type == GEN_IPADD) {
            const int length = ASN1_STRING_length(name->d.iPAddress);
            char text[INET6_ADDRSTRLEN] = {};
            if (length == 4 || length == 16) {
                inet_ntop(length == 4 ? AF_INET : AF_INET6, ASN1_STRING_get0_data(name->d.iPAddress), text, sizeof text);
                names.emplace_back(text);
            }
        }
    }
    GENERAL_NAMES_free(general);
    return names;
}

std::string openssl_signature_name(X509* certificate)
{
    const int nid = X509_get_signature_nid(certificate);
    switch (nid) {
    case NID_sha1WithRSAEncryption:
    case NID_sha256WithRSAEncryption:
    case NID_sha384WithRSAEncryption:
    case NID_sha512WithRSAEncryption:
    case NID_ecdsa_with_SHA1:
    case NID_ecdsa_with_SHA256:
    case NID_ecdsa_with_SHA384:
    case NID_ecdsa_with_SHA512:
        return OBJ_nid2ln(nid);
    case NID_rsassaPss:
        return "rsassa-pss";
    case NID_ED25519:
        return "ed25519";
    case NID_ED448:
        return "ed448";
    default: {
        char dotted[128] = {};
        const X509_ALGOR* algorithm = nullptr;
        X509_get0_signature(nullptr, &algorithm, certificate);
        const ASN1_OBJECT* object = nullptr;
        X509_ALGOR_get0(&object, nullptr, nullptr, algorithm);
        OBJ_obj2txt(dotted, sizeof dotted, object, 1);
        return dotted;
    }
    }
}

std::string name_bytes(const X509_NAME* name)
{
    const unsigned char* bytes = nullptr;
    std::size_t length = 0;
    X509_NAME_get0_der(const_cast<X509_NAME*>(name), &bytes, &length);
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

// Compares every field of our summary with what OpenSSL reads from the same certificate.
void expect_same_as_openssl(X509* certificate, const std::string& label)
{
    SCOPED_TRACE(label);
    const auto der = der_of(certificate);
    const auto info = summarize_certificate(der);
    ASSERT_TRUE(info);
    const X509_NAME* subject = X509_get_subject_name(certificate);
    const X509_NAME* issuer = X509_get_issuer_name(certificate);
    EXPECT_EQ(info->subject_cn, openssl_name_entry(subject, NID_commonName));
    EXPECT_EQ(info->subject_org, openssl_name_entry(subject, NID_organizationName));
    EXPECT_EQ(info->issuer_cn, openssl_name_entry(issuer, NID_commonName));
    EXPECT_EQ(info->issuer_org, openssl_name_entry(issuer, NID_organizationName));
    EXPECT_EQ(info->sans, openssl_alternative_names(certificate));
    EXPECT_EQ(info->not_before, openssl_time(X509_get0_notBefore(certificate)));
    EXPECT_EQ(info->not_after, openssl_time(X509_get0_notAfter(certificate)));
    EXPECT_EQ(info->sig_alg, openssl_signature_name(certificate));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digest_length = 0;
    X509_digest(certificate, EVP_sha256(), digest, &digest_length);
    EXPECT_EQ(info->sha256, openssl_hex(digest, digest_length));
    const ASN1_INTEGER* serial = X509_get0_serialNumber(certificate);
    const std::string serial_hex = openssl_hex(ASN1_STRING_get0_data(serial), ASN1_STRING_length(serial));
    EXPECT_EQ(info->serial, serial_hex.empty() ? "00" : serial_hex);
    EXPECT_EQ(info->self_signed, name_bytes(subject) == name_bytes(issuer));

    const EVP_PKEY* key = X509_get0_pubkey(certificate);
    ASSERT_NE(key, nullptr);
    switch (EVP_PKEY_get_base_id(key)) {
    case EVP_PKEY_RSA:
        EXPECT_EQ(info->key_type, "rsa");
        EXPECT_EQ(info->key_bits, static_cast<std::uint32_t>(EVP_PKEY_get_bits(key)));
        break;
    case EVP_PKEY_EC: {
        EXPECT_EQ(info->key_type, "ec");
        char group[64] = {};
        EVP_PKEY_get_group_name(key, group, sizeof group, nullptr);
        // The named curves carry their size; any other curve is shown by its OID alone.
        const std::map<std::string, std::pair<std::string, std::optional<std::uint32_t>>> curves{
            {"prime256v1", {"P-256", 256}}, {"secp384r1", {"P-384", 384}}, {"secp521r1", {"P-521", 521}},
            {"secp256k1", {"1.3.132.0.10", std::nullopt}}};
        ASSERT_TRUE(curves.contains(group)) << group;
        EXPECT_EQ(info->key_curve, curves.at(group).first);
        EXPECT_EQ(info->key_bits, curves.at(group).second);
        if (curves.at(group).second) {
            EXPECT_EQ(*curves.at(group).second, static_cast<std::uint32_t>(EVP_PKEY_get_bits(key)));
        }
        break;
    }
    case EVP_PKEY_ED25519:
        EXPECT_EQ(info->key_type, "ed25519");
        EXPECT_EQ(info->key_bits, 256U);
        break;
    case EVP_PKEY_ED448:
        EXPECT_EQ(info->key_type, "ed448");
        EXPECT_EQ(info->key_bits, static_cast<std::uint32_t>(EVP_PKEY_get_bits(key)));
        break;
    default:
        ADD_FAILURE() << "unexpected key kind";
    }
}

TEST(CertInfoOpenSslTest, EveryBuiltInTrustAnchor)
{
    const auto& anchors = built_in_anchor_certificates();
    ASSERT_GT(anchors.size(), 100u);
    for (const auto& anchor : anchors) {
        char subject[256] = {};
        X509_NAME_oneline(X509_get_subject_name(anchor.get()), subject, sizeof subject);
        expect_same_as_openssl(anchor.get(), subject);
    }
}

struct Made {
    std::string label;
    std::function<EVP_PKEY*()> key;
    std::vector<std::pair<std::string, std::string>> subject; // field, UTF-8 value
    std::string alternative_names;                             // OpenSSL configuration form
    long valid_from = 0;
    long valid_days = 30;
    const EVP_MD* digest = nullptr;                            // nullptr for Ed25519/Ed448
    bool bmp = false;                                          // names as BMPString instead of UTF8String
};

X509* make(const Made& spec)
{
    EVP_PKEY* key = spec.key();
    X509* certificate = X509_new();
    X509_set_version(certificate, X509_VERSION_3);
    ASN1_INTEGER_set_uint64(X509_get_serialNumber(certificate), 0x8F0102030405ULL);
    X509_gmtime_adj(X509_getm_notBefore(certificate), spec.valid_from);
    X509_time_adj_ex(X509_getm_notAfter(certificate), static_cast<int>(spec.valid_days), 0, nullptr);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    for (const auto& [field, value] : spec.subject) {
        const auto* utf8 = reinterpret_cast<const unsigned char*>(value.c_str());
        if (!spec.bmp) {
            X509_NAME_add_entry_by_txt(name, field.c_str(), MBSTRING_UTF8, utf8, -1, -1, 0);
            continue;
        }
        ASN1_STRING* bmp = nullptr;
        ASN1_mbstring_copy(&bmp, utf8, static_cast<int>(value.size()), MBSTRING_UTF8, B_ASN1_BMPSTRING);
        X509_NAME_add_entry_by_txt(name, field.c_str(), V_ASN1_BMPSTRING, ASN1_STRING_get0_data(bmp), ASN1_STRING_length(bmp), -1, 0);
        ASN1_STRING_free(bmp);
    }
    X509_set_issuer_name(certificate, name);
    if (!spec.alternative_names.empty()) {
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, spec.alternative_names.c_str());
        X509_add_ext(certificate, extension, -1);
        X509_EXTENSION_free(extension);
    }
    X509_sign(certificate, key, spec.digest);
    EVP_PKEY_free(key);
    return certificate;
}

TEST(CertInfoOpenSslTest, MadeCertificates)
{
    const Made cases[] = {
        {"rsa 2048", [] { return EVP_RSA_gen(2048); }, {{"CN", "rsa.example"}, {"O", "Vessa"}}, "DNS:rsa.example,IP:192.0.2.7",
            -3600, 30, EVP_sha256()},
        {"p-256, sha384", [] { return EVP_EC_gen("P-256"); }, {{"O", "Org only"}}, "IP:2001:db8::8,DNS:*.example", 0, 365,
            EVP_sha384()},
        {"p-384, expired", [] { return EVP_EC_gen("P-384"); }, {{"CN", "old"}}, "", -86400 * 10, -5, EVP_sha512()},
        {"p-521", [] { return EVP_EC_gen("P-521"); }, {{"CN", "Grüße ✓"}}, "DNS:xn--gre-6ka8i.example", 0, 3, EVP_sha256()},
        {"secp256k1", [] { return EVP_EC_gen("secp256k1"); }, {{"CN", "k1"}}, "", 0, 1, EVP_sha256()},
        {"ed25519", [] { return EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"); }, {{"CN", "ed"}}, "DNS:ed.example", 0, 1, nullptr},
        {"ed448", [] { return EVP_PKEY_Q_keygen(nullptr, nullptr, "ED448"); }, {{"CN", "ed448"}}, "", 0, 1, nullptr},
        {"bmp names", [] { return EVP_EC_gen("P-256"); }, {{"CN", "Bmp ☃"}, {"O", "Bmp Org"}}, "", 0, 1, EVP_sha256(), true},
        {"year 2050 and on", [] { return EVP_EC_gen("P-256"); }, {{"CN", "far"}}, "", 0, 365 * 40, EVP_sha256()},
    };
    for (const auto& spec : cases) {
        X509* certificate = make(spec);
        expect_same_as_openssl(certificate, spec.label);
        X509_free(certificate);
    }
}

} // namespace
} // namespace vessa::tlsinspect
