#include "core/tls/trust_anchors.hpp"

#include <fstream>
#include <sstream>

#include <openssl/err.h>
#include <openssl/pem.h>

namespace vessa {
namespace {

struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

// Every certificate of a PEM text; malformed blocks are skipped.
void read_pem_certificates(std::string_view pem, std::vector<X509Ptr>& into)
{
    std::unique_ptr<BIO, BioDeleter> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) {
        return;
    }
    while (X509* certificate = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
        into.emplace_back(certificate);
    }
    // The end of the text leaves a "no start line" error behind; it must not reach a later
    // handshake's error report.
    ERR_clear_error();
}

// The lab's CA file, in a test build, when a lab has mounted it; empty otherwise.
std::string lab_trust_anchor_pem()
{
#ifdef VESSA_LAB_TRUST_ANCHOR_FILE
    std::ifstream file(VESSA_LAB_TRUST_ANCHOR_FILE);
    if (file) {
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
#endif
    return {};
}

} // namespace

const std::vector<X509Ptr>& built_in_anchor_certificates()
{
    static const std::vector<X509Ptr> anchors = [] {
        std::vector<X509Ptr> parsed;
        for (auto pem : built_in_trust_anchors()) {
            read_pem_certificates(pem, parsed);
        }
        return parsed;
    }();
    return anchors;
}

std::vector<X509Ptr> lab_anchor_certificates()
{
    std::vector<X509Ptr> parsed;
    read_pem_certificates(lab_trust_anchor_pem(), parsed);
    return parsed;
}

std::string trust_anchor_bundle()
{
    std::string bundle;
    for (auto pem : built_in_trust_anchors()) {
        bundle.append(pem);
        bundle.push_back('\n');
    }
    bundle.append(lab_trust_anchor_pem());
    return bundle;
}

} // namespace vessa
