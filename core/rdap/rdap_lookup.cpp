#include "core/rdap/rdap_lookup.hpp"

#include <memory>

#include <curl/curl.h>

#include "core/common/curl_easy.hpp"
#include "core/common/utf8.hpp"
#include "core/runtime/blocking.hpp"

namespace vessa {

namespace {

constexpr long kRdapRequestLimitMs = 15'000;
constexpr const char* kUserAgent = "Vessa/1 (+https://vessa.app)";

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

std::optional<std::string> host_of(const char* address)
{
    if (!address) {
        return std::nullopt;
    }
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    char* host = nullptr;
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address, 0) != CURLUE_OK ||
        curl_url_get(url.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) {
        return std::nullopt;
    }
    std::string text(host);
    curl_free(host);
    return text;
}

} // namespace

std::string rdap_path(const LookupQuery& query)
{
    if (const auto* domain = std::get_if<DomainQuery>(&query)) {
        return "domain/" + domain->host;
    }
    if (const auto* ip = std::get_if<IpQuery>(&query)) {
        return "ip/" + ip->address.to_string();
    }
    if (const auto* asn = std::get_if<AsnQuery>(&query)) {
        return "autnum/" + std::to_string(asn->asn);
    }
    return {};
}

RdapReport rdap_lookup(const std::string& input, const std::string& bootstrap)
{
    RdapReport report;
    report.query = std::string(trim_unicode_space(input));
    const LookupQuery query = parse_lookup_query(input);
    if (std::holds_alternative<InvalidQuery>(query)) {
        report.error = "bad_input";
        return report;
    }
    report.kind = std::string(lookup_query_kind(query));
    report.offline = offline_lookup(query);

    CurlEasy easy(curl_easy_init());
    CurlList headers(
        curl_slist_append(nullptr, "Accept: application/rdap+json, application/json"));
    if (!easy || !headers) {
        report.error = "network";
        return report;
    }
    CURL* handle = easy.get();
    const std::string url = bootstrap + "/" + rdap_path(query);
    CappedBody body(kRdapMaxBody);
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, kRdapRequestLimitMs);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    // The bootstrap service answers with a redirect to the registry; follow a few, never off https.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kRdapMaxRedirects);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    // An empty proxy keeps libcurl away from the proxy environment variables: the lookup goes direct.
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    curl_easy_setopt(handle, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    set_program_trust_anchors(handle);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &collect_capped);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);

    const CURLcode code = curl_easy_perform(handle);
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    const bool answered_ok = status >= 200 && status <= 299;
    // A failure after a success head is a failed read of the body; a cut-off body of a failure
    // status still tells its status.
    const bool body_failed = code != CURLE_OK && answered_ok;
    if (code != CURLE_OK && !body_failed && !body.too_large) {
        report.error = code == CURLE_OPERATION_TIMEDOUT ? "timeout" : "network";
        return report;
    }
    report.http_status = static_cast<std::uint16_t>(status);
    char* final_url = nullptr;
    curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &final_url);
    report.source = host_of(final_url);
    if (report.source) {
        report.registry = registry_of_host(*report.source);
    }

    if (!answered_ok) {
        if (status == 400) {
            report.error = "bad_input";
        } else if (status == 404) {
            report.error = "not_found";
        } else if (status == 429) {
            report.error = "rate_limited";
            curl_header* retry_after = nullptr;
            if (curl_easy_header(handle, "Retry-After", 0, CURLH_HEADER, -1, &retry_after) == CURLHE_OK) {
                report.retry_after_s = retry_after_seconds(retry_after->value);
            }
        } else {
            report.error = "http_error";
        }
        return report;
    }
    if (body_failed) {
        report.error = "bad_response";
        return report;
    }
    auto answer = json::Json::parse(body.bytes, nullptr, false);
    if (answer.is_discarded()) {
        report.error = "bad_response";
        return report;
    }
    fill_rdap_fields(report, answer);
    return report;
}

boost::asio::awaitable<RdapReport> tool_rdap_lookup(std::string input)
{
    auto lookup = [input = std::move(input)] { return rdap_lookup(input); };
    co_return co_await run_blocking(std::move(lookup));
}

} // namespace vessa
