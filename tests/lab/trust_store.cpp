#include "tests/lab/trust_store.hpp"

#include "tests/lab/lab_error.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

namespace vessa::lab {

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateFree {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertificatePtr = std::unique_ptr<X509, CertificateFree>;

void check(bool ok, const char* what)
{
    if (!ok) {
        char text[256] = {};
        ERR_error_string_n(ERR_get_error(), text, sizeof text);
        throw LabError(std::string("trust store: ") + what + ": " + text);
    }
}

KeyPtr make_key(bool rsa = false)
{
    KeyPtr key(rsa ? EVP_RSA_gen(2048) : EVP_EC_gen("P-256"));
    check(key != nullptr, "key generation");
    return key;
}

void add_extension(X509* certificate, X509* issuer, int nid, const std::string& value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    check(extension != nullptr, "certificate extension");
    bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    check(added, "adding a certificate extension");
}

CertificatePtr make_certificate(EVP_PKEY* key, const std::string& common_name,
    std::chrono::seconds valid_from = std::chrono::seconds(-3600),
    std::chrono::seconds valid_until = std::chrono::seconds(24 * 3600))
{
    CertificatePtr certificate(X509_new());
    check(certificate != nullptr, "certificate");
    X509_set_version(certificate.get(), X509_VERSION_3);
    BIGNUM* serial = BN_new();
    check(serial != nullptr && BN_rand(serial, 64, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1, "serial number");
    BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(certificate.get()));
    BN_free(serial);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), static_cast<long>(valid_from.count()));
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), static_cast<long>(valid_until.count()));
    check(X509_set_pubkey(certificate.get(), key) == 1, "public key");
    X509_NAME* subject = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_UTF8,
        reinterpret_cast<const unsigned char*>("Vessa lab"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
        reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1, 0);
    return certificate;
}

bool is_ip_address(const std::string& name)
{
    unsigned char bytes[16];
    return ::inet_pton(AF_INET, name.c_str(), bytes) == 1 || ::inet_pton(AF_INET6, name.c_str(), bytes) == 1;
}

void write_pem(const std::filesystem::path& path, const std::vector<X509*>& certificates, EVP_PKEY* key)
{
    FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        throw_system_error("cannot write " + path.string());
    }
    bool ok = true;
    for (X509* certificate : certificates) {
        ok = ok && PEM_write_X509(file, certificate) == 1;
    }
    if (key != nullptr) {
        ok = ok && PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    }
    ok = std::fclose(file) == 0 && ok;
    check(ok, "writing PEM");
}

} // namespace

struct TrustStore::Keys {
    KeyPtr ca_key;
    CertificatePtr ca_certificate;
};

TrustStore::TrustStore() : keys_(std::make_unique<Keys>())
{
    std::string pattern = (std::filesystem::temp_directory_path() / "vessa-lab-trust-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw_system_error("cannot make the trust store folder");
    }
    folder_ = pattern;
    ca_path_ = folder_ / "lab-ca.pem";
    certs_folder_ = folder_ / "certs";
    std::filesystem::create_directories(certs_folder_);

    keys_->ca_key = make_key();
    keys_->ca_certificate = make_certificate(keys_->ca_key.get(), "Vessa lab CA");
    X509* ca = keys_->ca_certificate.get();
    check(X509_set_issuer_name(ca, X509_get_subject_name(ca)) == 1, "issuer");
    add_extension(ca, ca, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(ca, ca, NID_key_usage, "critical,keyCertSign,cRLSign");
    add_extension(ca, ca, NID_subject_key_identifier, "hash");
    check(X509_sign(ca, keys_->ca_key.get(), EVP_sha256()) > 0, "signing the CA");

    write_pem(ca_path_, {ca}, nullptr);
    write_pem(certs_folder_ / "ca-certificates.crt", {ca}, nullptr);
    char hash_name[32];
    std::snprintf(hash_name, sizeof hash_name, "%08lx.0", X509_subject_name_hash(ca));
    write_pem(certs_folder_ / hash_name, {ca}, nullptr);
    write_pem(certs_folder_ / "vessa-lab-ca.pem", {ca}, nullptr);
}

void TrustStore::install_system_root(const std::filesystem::path& ca_pem)
{
    std::ifstream in(ca_pem);
    std::ofstream bundle(certs_folder_ / "ca-certificates.crt", std::ios::app);
    bundle << in.rdbuf();
    if (!bundle) {
        throw LabError("trust store: cannot install " + ca_pem.string());
    }
}

TrustStore::~TrustStore()
{
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

ServerCredentials TrustStore::issue(const std::vector<std::string>& names)
{
    return issue(names, CertificateOptions{});
}

ServerCredentials TrustStore::issue(const std::vector<std::string>& names, const CertificateOptions& options)
{
    if (names.empty()) {
        throw LabError("trust store: a server certificate needs at least one name");
    }
    KeyPtr key = make_key(options.rsa);
    CertificatePtr certificate = make_certificate(key.get(), names.front(), options.valid_from, options.valid_until);
    X509* ca = keys_->ca_certificate.get();
    EVP_PKEY* signing_key = keys_->ca_key.get();
    KeyPtr intermediate_key;
    CertificatePtr intermediate;
    if (options.via_intermediate) {
        intermediate_key = make_key();
        intermediate = make_certificate(intermediate_key.get(), "Vessa lab intermediate " + std::to_string(issued_ + 1));
        check(X509_set_issuer_name(intermediate.get(), X509_get_subject_name(ca)) == 1, "issuer");
        add_extension(intermediate.get(), ca, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
        add_extension(intermediate.get(), ca, NID_key_usage, "critical,keyCertSign,cRLSign");
        add_extension(intermediate.get(), ca, NID_subject_key_identifier, "hash");
        add_extension(intermediate.get(), ca, NID_authority_key_identifier, "keyid:always");
        check(X509_sign(intermediate.get(), keys_->ca_key.get(), EVP_sha256()) > 0, "signing an intermediate");
        ca = intermediate.get();
        signing_key = intermediate_key.get();
    }
    if (options.self_signed) {
        ca = certificate.get();
        signing_key = key.get();
    }
    check(X509_set_issuer_name(certificate.get(), X509_get_subject_name(ca)) == 1, "issuer");
    std::string alternative_names;
    for (const auto& name : names) {
        alternative_names += (alternative_names.empty() ? "" : ",") + std::string(is_ip_address(name) ? "IP:" : "DNS:") + name;
    }
    add_extension(certificate.get(), ca, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(certificate.get(), ca, NID_key_usage, "critical,digitalSignature");
    add_extension(certificate.get(), ca, NID_ext_key_usage, "serverAuth");
    add_extension(certificate.get(), ca, NID_subject_alt_name, alternative_names);
    if (!options.self_signed) {
        add_extension(certificate.get(), ca, NID_authority_key_identifier, "keyid:always");
    }
    check(X509_sign(certificate.get(), signing_key, EVP_sha256()) > 0, "signing a server certificate");

    std::string stem = "server-" + std::to_string(++issued_);
    ServerCredentials credentials{folder_ / (stem + ".pem"), folder_ / (stem + ".key")};
    std::vector<X509*> chain{certificate.get()};
    if (intermediate && options.send_intermediate) {
        chain.push_back(intermediate.get());
    }
    if (!options.self_signed) {
        chain.push_back(keys_->ca_certificate.get());
    }
    write_pem(credentials.certificate, chain, nullptr);
    write_pem(credentials.private_key, {}, key.get());
    return credentials;
}

} // namespace vessa::lab
