// The public web trust anchors the program trusts, and nothing else: the root certificates of
// Debian's ca-certificates (the Mozilla set), compiled in when the program is built. A root that a
// proxy, security software or a company installed on this machine is deliberately not among them,
// so the program sees such interception as an unknown issuer.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <openssl/x509.h>

namespace vessa {

// The embedded anchors as PEM texts, in the order they were compiled in.
std::span<const std::string_view> built_in_trust_anchors();

struct X509Deleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using X509Ptr = std::unique_ptr<X509, X509Deleter>;

// The built-in anchors, parsed once for the process and shared.
const std::vector<X509Ptr>& built_in_anchor_certificates();

// In a test build, the namespace lab's CA when a lab has mounted its file, read afresh on every
// call (each lab makes its own CA); always empty in a release build.
std::vector<X509Ptr> lab_anchor_certificates();

// Both as one PEM bundle, for clients that take their trust as text (libcurl).
std::string trust_anchor_bundle();

} // namespace vessa
