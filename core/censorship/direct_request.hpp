// The options every HTTP request of the site-blocking checker shares: straight to its server (no
// proxy, not even one from the environment; no redirect followed), HTTPS only over TLS 1.2 or
// later and HTTP/1.1, the program's own trust anchors, and one time limit for the whole request.
#pragma once

#include <curl/curl.h>

namespace vessa::censorship {

void set_direct_request(CURL* handle, const char* url, long limit_ms);

} // namespace vessa::censorship
