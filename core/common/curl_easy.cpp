#include "core/common/curl_easy.hpp"

#include <openssl/ssl.h>

#include "core/tls/tls_configs.hpp"

namespace vessa {

std::size_t collect_capped(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* body = static_cast<CappedBody*>(user);
    const std::size_t length = size * count;
    if (body->bytes.size() + length > body->cap) {
        body->too_large = true;
        return 0;
    }
    body->bytes.append(data, length);
    return length;
}

namespace {

// The anchors reach OpenSSL as certificates parsed once for the process; handing libcurl the PEM
// bundle instead would have it parse some hundred and fifty roots again for every transfer.
CURLcode use_program_root_store(CURL*, void* ssl_context, void*)
{
    SSL_CTX_set_cert_store(static_cast<SSL_CTX*>(ssl_context), web_pki_root_store().release());
    return CURLE_OK;
}

} // namespace

void set_program_trust_anchors(CURL* handle)
{
    // No file or folder of the machine's store is loaded; the context callback puts ours in place.
    curl_easy_setopt(handle, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, &use_program_root_store);
}

void set_direct_https(CURL* handle, long limit_ms)
{
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, limit_ms);
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    set_program_trust_anchors(handle);
}

} // namespace vessa
