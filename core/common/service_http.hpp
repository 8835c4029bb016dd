// One HTTPS exchange with a service of the maker (configuration, promotion list, reports, their
// aggregate). Every call builds its own libcurl client: https only, no redirects, no proxy from the
// environment, TLS 1.2 or later against the program's own trust anchors, the whole exchange within
// `limit_ms`, and a cap on the body so that a hostile or broken service cannot make it grow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace vessa {

struct ServiceRequest {
    std::string url;
    std::optional<std::string> post_json; // a POST with this body as application/json; else GET
    std::string user_agent;               // empty: no User-Agent header
    long limit_ms = 8'000;
    std::size_t body_cap = 1 << 20;
    // Refuse an answer whose declared Content-Length exceeds the cap before reading its body.
    bool refuse_declared_oversize = false;
};

struct ServiceResponse {
    unsigned status = 0;
    std::string body;
    // Why the body could not be read whole (cut off, over the cap, a transfer error after the
    // head), or nothing when it was read.
    std::optional<std::string> body_error;
};

// The answer, whatever its status, or the client's error text when no answer head arrived.
std::expected<ServiceResponse, std::string> fetch_from_service(const ServiceRequest& request);

// "503 Service Unavailable", or "599 <unknown status code>" for a code without a standard phrase.
std::string status_with_reason(unsigned status);

// "https://a.example: " + error, the message of a failure that names the service that failed.
std::string service_failure(const std::string& origin, const std::string& error);

} // namespace vessa
