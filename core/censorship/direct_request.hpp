// The options every HTTP request of the site-blocking checker shares: HTTPS only over TLS 1.2 or
// later and HTTP/1.1, the program's own trust anchors, and one time limit for the whole request.
#pragma once

#include <curl/curl.h>

namespace vessa::censorship {

// Straight to its server: no proxy, not even one from the environment; no redirect followed.
void set_direct_request(CURL* handle, const char* url, long limit_ms);

// The site check's fetch and its DNS over HTTPS go the way a browser on this machine would: through
// the proxy the proxy environment variables name (https_proxy, all_proxy, no_proxy and their
// upper-case forms), straight to the server when none is set. No redirect is followed.
void set_request_via_environment_proxy(CURL* handle, const char* url, long limit_ms);

} // namespace vessa::censorship
