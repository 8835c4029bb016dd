#include "core/common/service_http.hpp"

#include <array>
#include <utility>

#include <curl/curl.h>

#include "core/common/curl_easy.hpp"

namespace vessa {

namespace {

struct ServiceHeadWatch {
    CURL* handle = nullptr;
    std::size_t cap = 0;
    bool declared_oversize = false;
};

// Called once per header line; stops the exchange at the end of a final head whose declared length
// passes the cap, before any of the body is read.
std::size_t watch_service_head(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* watch = static_cast<ServiceHeadWatch*>(user);
    const std::size_t length = size * count;
    if (length == 2 && data[0] == '\r' && data[1] == '\n') {
        long status = 0;
        curl_easy_getinfo(watch->handle, CURLINFO_RESPONSE_CODE, &status);
        curl_off_t declared = -1;
        curl_easy_getinfo(watch->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
        if (status >= 200 && declared >= 0 && static_cast<std::uint64_t>(declared) > watch->cap) {
            watch->declared_oversize = true;
            return 0;
        }
    }
    return length;
}

} // namespace

std::expected<ServiceResponse, std::string> fetch_from_service(const ServiceRequest& request)
{
    CurlEasy easy(curl_easy_init());
    if (!easy) {
        return std::unexpected(std::string("couldn't build the HTTP client"));
    }
    CURL* handle = easy.get();
    CappedBody body(request.body_cap);
    ServiceHeadWatch watch{handle, request.body_cap};
    char error_text[CURL_ERROR_SIZE] = {};
    CurlList headers;
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
    set_direct_https(handle, request.limit_ms);
    if (!request.user_agent.empty()) {
        curl_easy_setopt(handle, CURLOPT_USERAGENT, request.user_agent.c_str());
    }
    if (request.post_json) {
        headers.reset(curl_slist_append(nullptr, "Content-Type: application/json"));
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.post_json->size()));
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.post_json->data());
    } else {
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    }
    if (request.refuse_declared_oversize) {
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &watch_service_head);
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, &watch);
    }
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &collect_capped);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);

    const CURLcode code = curl_easy_perform(handle);
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    const std::string curl_text = error_text[0] != '\0' ? std::string(error_text) : std::string(curl_easy_strerror(code));
    if (status <= 0 && !watch.declared_oversize) {
        return std::unexpected(code == CURLE_OK ? std::string("no answer") : curl_text);
    }
    ServiceResponse response;
    response.status = static_cast<unsigned>(status);
    if (watch.declared_oversize) {
        response.body_error = "declared body larger than " + std::to_string(request.body_cap) + " bytes";
    } else if (body.too_large) {
        response.body_error = "body larger than " + std::to_string(request.body_cap) + " bytes";
    } else if (code != CURLE_OK) {
        response.body_error = "error reading the body: " + curl_text;
    }
    response.body = std::move(body.bytes);
    return response;
}

std::string program_user_agent(std::string_view version, std::string_view platform)
{
    return "Vessa/" + std::string(version) + " (" + std::string(platform) + ")";
}

std::string status_with_reason(unsigned status)
{
    // The reason phrases of the IANA status code registry; unregistered codes (599, 418, ...) have none.
    static constexpr std::array<std::pair<unsigned, std::string_view>, 60> kReasons = {{
        {100, "Continue"}, {101, "Switching Protocols"}, {102, "Processing"}, {103, "Early Hints"},
        {200, "OK"}, {201, "Created"}, {202, "Accepted"}, {203, "Non-Authoritative Information"}, {204, "No Content"},
        {205, "Reset Content"}, {206, "Partial Content"}, {207, "Multi-Status"}, {208, "Already Reported"},
        {226, "IM Used"}, {300, "Multiple Choices"}, {301, "Moved Permanently"}, {302, "Found"}, {303, "See Other"},
        {304, "Not Modified"}, {305, "Use Proxy"}, {307, "Temporary Redirect"}, {308, "Permanent Redirect"},
        {400, "Bad Request"}, {401, "Unauthorized"}, {402, "Payment Required"}, {403, "Forbidden"}, {404, "Not Found"},
        {405, "Method Not Allowed"}, {406, "Not Acceptable"}, {407, "Proxy Authentication Required"},
        {408, "Request Timeout"}, {409, "Conflict"}, {410, "Gone"}, {411, "Length Required"},
        {412, "Precondition Failed"}, {413, "Payload Too Large"}, {414, "URI Too Long"},
        {415, "Unsupported Media Type"}, {416, "Range Not Satisfiable"}, {417, "Expectation Failed"},
        {421, "Misdirected Request"}, {422, "Unprocessable Entity"}, {423, "Locked"}, {424, "Failed Dependency"},
        {425, "Too Early"}, {426, "Upgrade Required"}, {428, "Precondition Required"}, {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"}, {451, "Unavailable For Legal Reasons"},
        {500, "Internal Server Error"}, {501, "Not Implemented"}, {502, "Bad Gateway"}, {503, "Service Unavailable"},
        {504, "Gateway Timeout"}, {505, "HTTP Version Not Supported"}, {506, "Variant Also Negotiates"},
        {507, "Insufficient Storage"}, {508, "Loop Detected"}, {511, "Network Authentication Required"},
    }};
    const std::string code = std::to_string(status);
    for (const auto& [number, reason] : kReasons) {
        if (number == status) {
            return code + " " + std::string(reason);
        }
    }
    return code + " <unknown status code>";
}

std::string service_failure(const std::string& origin, const std::string& error)
{
    return origin + ": " + error;
}

} // namespace vessa
