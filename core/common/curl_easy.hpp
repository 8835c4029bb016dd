// The small pieces every libcurl client here shares: owning handles, and a body collector that
// stops the transfer once a body passes its cap (every read of a network body has one).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include <curl/curl.h>

namespace vessa {

struct CurlEasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

struct CurlListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;

struct CappedBody {
    explicit CappedBody(std::size_t cap) : cap(cap) {}
    std::size_t cap;
    std::string bytes;
    bool too_large = false;
};

// A CURLOPT_WRITEFUNCTION for a CappedBody given as CURLOPT_WRITEDATA: appends, or refuses the
// chunk that would pass the cap, which ends the transfer with CURLE_WRITE_ERROR.
std::size_t collect_capped(char* data, std::size_t size, std::size_t count, void* body);

// Trust for one transfer: the program's own anchors (and a lab's CA in a test build), never the
// machine's certificate store.
void set_program_trust_anchors(CURL* handle);

// Options of a measurement request that goes straight to its server: no proxy (an empty proxy
// also ignores the environment's), no redirects, https only, TLS 1.2 or later against the
// program's trust anchors, no signals, the whole request within `limit_ms`.
void set_direct_https(CURL* handle, long limit_ms);

} // namespace vessa
