#include "core/censorship/site_resolution.hpp"

#include <algorithm>

#include <boost/asio/this_coro.hpp>
#include <curl/curl.h>
#include <netdb.h>
#include <sys/socket.h>

#include "core/censorship/direct_request.hpp"
#include "core/common/address_text.hpp"
#include "core/common/clock.hpp"
#include "core/common/curl_easy.hpp"
#include "core/runtime/blocking.hpp"

namespace vessa::censorship {

namespace site_resolution_detail {

// What getaddrinfo gave: the addresses in its order, or its error text.
struct GaiOutcome {
    std::vector<IpAddress> addresses;
    std::optional<std::string> error;
};

GaiOutcome resolve_with_system(const std::string& host)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int status = getaddrinfo(host.c_str(), "443", &hints, &found);
    GaiOutcome outcome;
    if (status != 0) {
        outcome.error = status == EAI_SYSTEM ? std::string(std::strerror(errno)) : std::string(gai_strerror(status));
        return outcome;
    }
    for (const addrinfo* one = found; one != nullptr; one = one->ai_next) {
        std::optional<IpAddress> address;
        if (one->ai_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(one->ai_addr);
            Ipv4Address::bytes_type bytes;
            std::memcpy(bytes.data(), &in->sin_addr, bytes.size());
            address = Ipv4Address(bytes);
        } else if (one->ai_family == AF_INET6) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(one->ai_addr);
            Ipv6Address::bytes_type bytes;
            std::memcpy(bytes.data(), &in6->sin6_addr, bytes.size());
            address = Ipv6Address(bytes);
        }
        if (address && std::ranges::find(outcome.addresses, *address) == outcome.addresses.end()) {
            outcome.addresses.push_back(*address);
        }
    }
    freeaddrinfo(found);
    return outcome;
}

SystemDnsStep step_of(const GaiOutcome& outcome)
{
    SystemDnsStep step;
    if (outcome.error) {
        step.error = outcome.error;
        return step;
    }
    for (const auto& address : outcome.addresses) {
        step.bogus = step.bogus || is_bogon(address);
        step.addresses.push_back(address_text(address));
    }
    step.ok = !step.addresses.empty();
    if (!step.ok) {
        step.error = "no address";
    }
    return step;
}

// One endpoint's answer: the decoded response, or the error entry's text after the label.
struct EndpointOutcome {
    std::optional<dohjson::DohResponse> response;
    std::string error;
};

std::string http_status_text(long status)
{
    return std::string(status < 500 ? "HTTP status client error (" : "HTTP status server error (") +
           std::to_string(status) + ")";
}

EndpointOutcome ask_endpoint(CURL* handle, std::string_view endpoint, const std::string& host)
{
    EndpointOutcome outcome;
    char* name = curl_easy_escape(handle, host.c_str(), static_cast<int>(host.size()));
    const std::string url = std::string(endpoint) + "?name=" + (name != nullptr ? name : "") + "&type=A";
    curl_free(name);
    CappedBody body(kDohBodyCap);
    char error_buffer[CURL_ERROR_SIZE] = {};
    CurlList headers(curl_slist_append(nullptr, "Accept: application/dns-json"));
    curl_easy_reset(handle);
    set_request_via_environment_proxy(handle, url.c_str(), kDohRequestLimitMs);
    // An endpoint may move its answers; a redirect stays on HTTPS.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kDohRedirectLimit);
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, collect_capped);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer);
    const CURLcode code = curl_easy_perform(handle);
    if (code != CURLE_OK) {
        outcome.error = body.too_large ? "response body too large" : curl_easy_strerror(code);
        return outcome;
    }
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 400 && status <= 599) {
        outcome.error = http_status_text(status);
        return outcome;
    }
    auto response = dohjson::read_doh_response(body.bytes);
    if (!response) {
        outcome.error = "error decoding response body: " + response.error();
        return outcome;
    }
    outcome.response = std::move(*response);
    return outcome;
}

bool strict_ipv4_text(std::string_view text)
{
    int parts = 0;
    std::size_t at = 0;
    while (true) {
        const auto end = std::min(text.find('.', at), text.size());
        const auto part = text.substr(at, end - at);
        if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0') ||
            !std::ranges::all_of(part, [](char c) { return c >= '0' && c <= '9'; }) || std::stoi(std::string(part)) > 255) {
            return false;
        }
        ++parts;
        if (end == text.size()) {
            return parts == 4;
        }
        at = end + 1;
    }
}

bool strict_address_text(std::string_view text)
{
    if (text.find(':') == std::string_view::npos) {
        return strict_ipv4_text(text);
    }
    if (text.find('%') != std::string_view::npos) {
        return false;
    }
    const auto parsed = parse_ip(text);
    return parsed && parsed->is_v6();
}

} // namespace site_resolution_detail

using namespace site_resolution_detail;

boost::asio::awaitable<SystemDnsStep> system_lookup(std::string host, std::chrono::milliseconds limit)
{
    if (const auto literal = parse_ip(host)) {
        co_return step_of(GaiOutcome{.addresses = {*literal}});
    }
    auto lookup = [host] { return resolve_with_system(host); };
    const auto outcome = co_await run_blocking_with_limit(limit, std::move(lookup));
    if (!outcome) {
        co_return SystemDnsStep{.error = "timeout"};
    }
    co_return step_of(*outcome);
}

boost::asio::awaitable<SystemDnsStep> system_dns_step(std::string host)
{
    const Instant start = MonotonicClock::now();
    auto first = system_lookup(host, kFirstSystemLookupLimit);
    SystemDnsStep step = co_await std::move(first);
    if (step.error == "timeout") {
        auto second = system_lookup(host, kSecondSystemLookupLimit);
        step = co_await std::move(second);
    }
    step.ms = elapsed_ms(start);
    co_return step;
}

std::string doh_endpoint_label(std::string_view endpoint)
{
    std::size_t at = 0;
    for (int piece = 0; piece < 2; ++piece) {
        at = endpoint.find('/', at);
        if (at == std::string_view::npos) {
            return "";
        }
        ++at;
    }
    return std::string(endpoint.substr(at, std::min(endpoint.find('/', at), endpoint.size()) - at));
}

std::vector<std::string> doh_addresses(std::vector<dohjson::DohAnswer> records)
{
    std::vector<std::string> kept;
    for (auto& record : records) {
        if (record.type == 1 && strict_address_text(record.data)) {
            kept.push_back(std::move(record.data));
        }
    }
    return kept;
}

boost::asio::awaitable<DohStep> doh_lookup(std::string host)
{
    auto job = [host]() -> DohStep {
        CurlEasy handle(curl_easy_init());
        if (!handle) {
            return DohStep{.error = "failed to initialise the HTTP client"};
        }
        std::string errors;
        for (const auto endpoint : kDohEndpoints) {
            const std::string label = doh_endpoint_label(endpoint);
            auto outcome = ask_endpoint(handle.get(), endpoint, host);
            std::string entry;
            if (!outcome.response) {
                entry = label + ": " + outcome.error;
            } else if (outcome.response->status != 0 && outcome.response->status != 3) {
                entry = label + ": DNS status " + std::to_string(outcome.response->status);
            } else {
                return DohStep{.ok = true, .addresses = doh_addresses(std::move(outcome.response->answers)),
                    .via = label};
            }
            errors += (errors.empty() ? "" : " | ") + entry;
        }
        return DohStep{.error = errors};
    };
    auto step = co_await run_blocking(std::move(job));
    co_return step;
}

} // namespace vessa::censorship
