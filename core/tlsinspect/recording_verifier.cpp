#include "core/tlsinspect/recording_verifier.hpp"

#include <utility>

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

namespace vessa::tlsinspect {
namespace {

DerBytes der_of(X509* certificate)
{
    unsigned char* buffer = nullptr;
    const int length = i2d_X509(certificate, &buffer);
    if (length <= 0) {
        return {};
    }
    DerBytes der(buffer, buffer + length);
    OPENSSL_free(buffer);
    return der;
}

// The end entity and the certificates the peer sent besides it, in the order sent. OpenSSL hands
// the whole presented list as "untrusted" with the end entity at its head.
std::vector<DerBytes> presented_chain(X509_STORE_CTX* store_context)
{
    std::vector<DerBytes> chain;
    X509* leaf = X509_STORE_CTX_get0_cert(store_context);
    if (leaf != nullptr) {
        chain.push_back(der_of(leaf));
    }
    STACK_OF(X509)* untrusted = X509_STORE_CTX_get0_untrusted(store_context);
    for (int index = 0; index < sk_X509_num(untrusted); ++index) {
        X509* certificate = sk_X509_value(untrusted, index);
        if (certificate != leaf && X509_cmp(certificate, leaf) != 0) {
            chain.push_back(der_of(certificate));
        }
    }
    return chain;
}

} // namespace

void Recording::install(SSL_CTX* context)
{
    SSL_CTX_set_cert_verify_callback(context, &Recording::verify, this);
}

int Recording::verify(X509_STORE_CTX* store_context, void* self)
{
    auto* recording = static_cast<Recording*>(self);
    auto chain = presented_chain(store_context);
    const bool verified = X509_verify_cert(store_context) == 1;
    const long error = X509_STORE_CTX_get_error(store_context);
    const std::lock_guard lock(recording->mutex_);
    recording->chain_ = std::move(chain);
    if (!verified) {
        recording->failure_ = error == X509_V_OK ? X509_V_ERR_UNSPECIFIED : error;
    }
    // The handshake goes on whatever the verification said; the failure is reported instead.
    X509_STORE_CTX_set_error(store_context, X509_V_OK);
    return 1;
}

std::vector<DerBytes> Recording::chain() const
{
    const std::lock_guard lock(mutex_);
    return chain_;
}

std::optional<long> Recording::take_failure()
{
    const std::lock_guard lock(mutex_);
    return std::exchange(failure_, std::nullopt);
}

void Capture::install(SSL_CTX* context)
{
    SSL_CTX_set_cert_verify_callback(context, &Capture::verify, this);
}

int Capture::verify(X509_STORE_CTX* store_context, void* self)
{
    auto* capture = static_cast<Capture*>(self);
    X509* leaf = X509_STORE_CTX_get0_cert(store_context);
    {
        const std::lock_guard lock(capture->mutex_);
        capture->seen_ = leaf != nullptr ? std::optional(der_of(leaf)) : std::nullopt;
    }
    return X509_verify_cert(store_context);
}

std::optional<DerBytes> Capture::seen() const
{
    const std::lock_guard lock(mutex_);
    return seen_;
}

} // namespace vessa::tlsinspect
