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
#include <string_view>
#include <utility>
#include <vector>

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

// The User-Agent the program sends its update and configuration services:
// "Vessa/<version> (<platform>)", e.g. "Vessa/1.2.3 (linux)".
std::string program_user_agent(std::string_view version, std::string_view platform);

// "503 Service Unavailable", or "599 <unknown status code>" for a code without a standard phrase.
std::string status_with_reason(unsigned status);

// "https://a.example: " + error, the message of a failure that names the service that failed.
std::string service_failure(const std::string& origin, const std::string& error);

// Asks the service's base addresses in order until one answers well. `make_request(origin)` builds
// the request to an address; `read(origin, response)` reads a response whose status is within 200
// to 299 and answers the result or its failure's whole text. A transport failure ("<origin>:
// <error>"), a status outside 200 to 299 ("<origin> answered HTTP <code> <reason>") or a failed
// read moves on to the next address, once each, without a pause. The last failure's text when
// none succeeds, or `no_origin` when there is no address.
template <class T, class MakeRequest, class Read>
std::expected<T, std::string> ask_service_origins(const std::vector<std::string>& origins, std::string no_origin,
    MakeRequest&& make_request, Read&& read)
{
    std::string failure = std::move(no_origin);
    for (const std::string& origin : origins) {
        const ServiceRequest request = make_request(origin);
        auto response = fetch_from_service(request);
        if (!response) {
            failure = service_failure(origin, response.error());
            continue;
        }
        if (response->status < 200 || response->status > 299) {
            failure = origin + " answered HTTP " + status_with_reason(response->status);
            continue;
        }
        std::expected<T, std::string> result = read(origin, std::move(*response));
        if (result) {
            return result;
        }
        failure = std::move(result.error());
    }
    return std::unexpected(std::move(failure));
}

} // namespace vessa
