#include "core/net/curl_handles.hpp"

#include "core/tls/tls_configs.hpp"

namespace vessa::net {

void set_direct_https(CURL* handle, long limit_ms)
{
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, limit_ms);
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(handle, CURLOPT_CAINFO, kSystemTrustBundle);
    curl_easy_setopt(handle, CURLOPT_CAPATH, kSystemTrustFolder);
}

} // namespace vessa::net
