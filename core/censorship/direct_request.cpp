#include "core/censorship/direct_request.hpp"

#include "core/common/curl_easy.hpp"

namespace vessa::censorship {

void set_direct_request(CURL* handle, const char* url, long limit_ms)
{
    curl_easy_setopt(handle, CURLOPT_URL, url);
    set_direct_https(handle, limit_ms);
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
}

void set_request_via_environment_proxy(CURL* handle, const char* url, long limit_ms)
{
    set_direct_request(handle, url, limit_ms);
    // No proxy of our own: libcurl then reads the proxy environment variables for each transfer.
    curl_easy_setopt(handle, CURLOPT_PROXY, nullptr);
}

} // namespace vessa::censorship
