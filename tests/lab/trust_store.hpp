// A throwaway certificate authority per lab. It issues server certificates for lab names and
// addresses, and provides a certificate folder to mount over /etc/ssl/certs in the client's mount
// namespace, so the product trusts the lab's servers through the system trust store, unmodified.
#pragma once

#include "tests/lab/namespace_entry.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vessa::lab {

struct ServerCredentials {
    std::filesystem::path certificate; // PEM: the server certificate followed by the CA certificate
    std::filesystem::path private_key; // PEM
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

    const std::filesystem::path& ca_certificate() const { return ca_path_; }
    // Holds ca-certificates.crt (the lab CA alone) and the CA under its subject-hash name.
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
