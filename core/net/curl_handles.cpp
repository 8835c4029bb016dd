#include "core/net/curl_handles.hpp"

#include "core/tls/trust_anchors.hpp"

namespace vessa::net {

void set_direct_https(CURL* handle, long limit_ms)
{
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, limit_ms);
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    // The program's own roots, not the machine's: libcurl copies the blob.
    const std::string anchors = trust_anchor_bundle();
    curl_blob anchor_blob{const_cast<char*>(anchors.data()), anchors.size(), CURL_BLOB_COPY};
    curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &anchor_blob);
    curl_easy_setopt(handle, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
}

} // namespace vessa::net
