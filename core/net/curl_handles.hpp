// Owning handles for libcurl and a body collector with a cap, for the HTTP clients that read a
// response body from the network: a body past its cap ends the transfer instead of growing.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include <curl/curl.h>

namespace vessa::net {

struct CurlEasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

struct CurlHeadersDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlHeaders = std::unique_ptr<curl_slist, CurlHeadersDeleter>;

// The body read so far; `too_large` once more than `cap` bytes arrived (the transfer then fails
// with a write error).
struct CappedBody {
    explicit CappedBody(std::size_t cap) : cap(cap) {}
    std::size_t cap;
    std::string bytes;
    bool too_large = false;
};

// Options of a measurement request that goes straight to its server: no proxy (an empty proxy
// also ignores the environment's), no redirects, https only, TLS 1.2 or later against the system's
// trust anchors, no signals, the whole request within `limit_ms`.
void set_direct_https(CURL* handle, long limit_ms);

// A CURLOPT_WRITEFUNCTION for a CappedBody given as CURLOPT_WRITEDATA.
inline std::size_t collect_capped(char* data, std::size_t size, std::size_t count, void* user)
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

} // namespace vessa::net
