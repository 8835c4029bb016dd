// A throwaway certificate authority per lab. It issues server certificates for lab names and
// addresses, and provides a certificate folder to mount over /etc/ssl/certs in the client's mount
// namespace, so the product trusts the lab's servers through the system trust store, unmodified.
#pragma once

#include "tests/lab/namespace_entry.hpp"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vessa::lab {

struct ServerCredentials {
    std::filesystem::path certificate; // PEM: the server certificate followed by the CA certificate
    std::filesystem::path private_key; // PEM
};

// How a server certificate departs from the ordinary one (valid from an hour ago for a day, signed
// by the lab CA, the chain file holding the certificate and the CA).
struct CertificateOptions {
    std::chrono::seconds valid_from{-3600}; // relative to now
    std::chrono::seconds valid_until{24 * 3600};
    bool self_signed = false;              // its own issuer, signed by its own key
    bool via_intermediate = false;         // signed by an intermediate CA that the lab CA signed
    bool send_intermediate = true;         // the chain file holds that intermediate
    bool rsa = false;                      // an RSA 2048 key instead of P-256
};

class TrustStore {
public:
    // Makes the CA (P-256, valid from an hour ago for a day) in a fresh temporary folder.
    TrustStore();
    ~TrustStore();
    TrustStore(const TrustStore&) = delete;
    TrustStore& operator=(const TrustStore&) = delete;

    // A certificate for the given DNS names and IP addresses (subject alternative names), signed
    // by the lab CA; the first name is also the common name.
    ServerCredentials issue(const std::vector<std::string>& names);
    ServerCredentials issue(const std::vector<std::string>& names, const CertificateOptions& options);

    // Adds a CA certificate to the mounted system trust folder only, as a proxy or a company would
    // install its root on the machine; the lab CA file that test builds trust is left alone.
    void install_system_root(const std::filesystem::path& ca_pem);

    const std::filesystem::path& ca_certificate() const { return ca_path_; }
    // Holds ca-certificates.crt (the lab CA alone), the CA under its subject-hash name and
    // vessa-lab-ca.pem, the one file a test build of the program adds to its built-in roots.
    const std::filesystem::path& certs_folder() const { return certs_folder_; }
    // Mounting this puts the lab CA in place of every system trust anchor.
    BindMount system_trust_mount() const { return {certs_folder_, "/etc/ssl/certs"}; }

private:
    struct Keys;
    std::unique_ptr<Keys> keys_;
    std::filesystem::path folder_;
    std::filesystem::path ca_path_;
    std::filesystem::path certs_folder_;
    int issued_ = 0;
};

} // namespace vessa::lab
