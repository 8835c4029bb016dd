#include "core/dnsintercept/check_dns_interception.hpp"

#include <algorithm>
#include <cctype>
#include <memory>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <curl/curl.h>

#include "core/dnsintercept/resolver_identity.hpp"
#include "core/dohjson/doh_json.hpp"
#include "core/common/curl_easy.hpp"
#include "core/runtime/blocking.hpp"
#include "core/runtime/run_all.hpp"

namespace vessa::dnsintercept {

namespace {

namespace asio = boost::asio;

// The body of one GET, whatever its status; none when the request fails or the body is too large.
std::optional<std::string> fetch_body(const std::string& url, long limit_ms)
{
    const CurlEasy easy(curl_easy_init());
    if (!easy) {
        return std::nullopt;
    }
    CURL* handle = easy.get();
    const CurlList headers(curl_slist_append(nullptr, "accept: application/dns-json"));
    CappedBody body(kMaxRangeBody);
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    set_direct_https(handle, limit_ms);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &collect_capped);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
    if (curl_easy_perform(handle) != CURLE_OK || body.too_large) {
        return std::nullopt;
    }
    return std::move(body.bytes);
}

std::string joined_texts(const std::vector<std::string>& texts, std::uint16_t code)
{
    if (texts.empty()) {
        return response_code_mnemonic(code) + ", no text";
    }
    std::string out;
    for (std::size_t index = 0; index < texts.size(); ++index) {
        if (index > 0) {
            out += " | ";
        }
        out += texts[index];
    }
    return out;
}

asio::awaitable<bool> unrouted_answers(ProbeTargets targets)
{
    auto answer = co_await query_resolver_identity(targets.unrouted, std::string(kUnroutedQuestionName),
        LDNS_RR_TYPE_A, LDNS_RR_CLASS_IN, targets.dns_port);
    co_return answer.has_value();
}

} // namespace

std::vector<std::string> range_tokens(const std::vector<std::string>& data_texts)
{
    std::vector<std::string> tokens;
    for (const auto& text : data_texts) {
        std::size_t piece_start = 0;
        while (piece_start <= text.size()) {
            const std::size_t quote = std::min(text.find('"', piece_start), text.size());
            const std::string_view piece = std::string_view(text).substr(piece_start, quote - piece_start);
            std::size_t at = 0;
            while (at < piece.size()) {
                while (at < piece.size() && std::isspace(static_cast<unsigned char>(piece[at])) != 0) {
                    ++at;
                }
                std::size_t end = at;
                while (end < piece.size() && std::isspace(static_cast<unsigned char>(piece[end])) == 0) {
                    ++end;
                }
                const std::string_view token = piece.substr(at, end - at);
                if (token.find('/') != std::string_view::npos) {
                    tokens.emplace_back(token);
                }
                at = end;
            }
            piece_start = quote + 1;
        }
    }
    return tokens;
}

std::optional<std::vector<std::string>> fetch_google_address_list(const ProbeTargets& targets)
{
    for (const auto& url : targets.range_endpoints) {
        const auto body = fetch_body(url, targets.request_limit_ms);
        if (!body) {
            continue;
        }
        const auto texts = dohjson::read_doh_answer_data(*body);
        if (!texts) {
            continue;
        }
        auto tokens = range_tokens(*texts);
        if (!tokens.empty()) {
            return tokens;
        }
    }
    return std::nullopt;
}

asio::awaitable<ServerIdentity> check_server_identity(resolvers::DnsServer server,
    std::optional<std::vector<std::string>> google_ranges, std::uint16_t port)
{
    ServerIdentity identity{.server = server};
    const auto owner = operator_of(server.address);
    if (owner == Operator::google && !google_ranges) {
        identity.identity = IdentityKind::unknown;
        identity.detail = "Google's address list unavailable";
        co_return identity;
    }
    if (!owner) {
        auto answer = co_await query_resolver_identity(server.address, std::string(kMyAddressName), LDNS_RR_TYPE_TXT,
            LDNS_RR_CLASS_IN, port);
        identity.identity = IdentityKind::unknown;
        if (answer) {
            identity.egress = egress_from_texts(txt_answer_texts(answer->get()));
        }
        co_return identity;
    }
    const auto question = identity_question(*owner);
    auto answer = co_await query_resolver_identity(server.address, std::string(question.name), question.type,
        question.klass, port);
    if (!answer) {
        identity.identity = IdentityKind::no_answer;
        identity.detail = answer.error().text;
        co_return identity;
    }
    const auto texts = txt_answer_texts(answer->get());
    const std::uint16_t code = response_code(answer->get());
    const std::vector<std::string> no_ranges;
    const auto& ranges = google_ranges ? *google_ranges : no_ranges;
    const bool passes = std::ranges::any_of(texts, [&](const std::string& text) { return is_genuine_text(*owner, text, ranges); });
    identity.identity = code == 0 && passes ? IdentityKind::genuine : IdentityKind::impostor;
    identity.detail = joined_texts(texts, code);
    co_return identity;
}

asio::awaitable<InterceptionReport> check_dns_interception(std::vector<resolvers::DnsServer> servers,
    ProbeTargets targets)
{
    using namespace asio::experimental::awaitable_operators;
    std::optional<std::vector<std::string>> ranges;
    if (std::ranges::any_of(servers, [](const resolvers::DnsServer& one) { return is_google_dns_address(one.address); })) {
        auto fetch = [targets] { return fetch_google_address_list(targets); };
        ranges = co_await run_blocking(std::move(fetch));
    }

    std::vector<asio::awaitable<ServerIdentity>> checks;
    checks.reserve(servers.size());
    for (const auto& server : servers) {
        checks.push_back(check_server_identity(server, ranges, targets.dns_port));
    }
    std::vector<asio::awaitable<bool>> unrouted;
    unrouted.push_back(unrouted_answers(targets));
    // The unrouted question and every identity question are in flight together.
    auto answered_task = run_all(std::move(unrouted));
    auto identities_task = run_all(std::move(checks));
    InterceptionReport report;
    {
        auto answered_and_identities = co_await (std::move(answered_task) && std::move(identities_task));
        report.unrouted_answered = std::get<0>(answered_and_identities).front();
        report.servers = std::move(std::get<1>(answered_and_identities));
    }
    if (report.unrouted_answered) {
        auto answer = co_await query_resolver_identity(targets.unrouted, std::string(kMyAddressName), LDNS_RR_TYPE_TXT,
            LDNS_RR_CLASS_IN, targets.dns_port);
        if (answer) {
            report.interceptor = egress_from_texts(txt_answer_texts(answer->get()));
        }
    }
    report.verdict = interception_verdict(report.servers, report.unrouted_answered);
    co_return report;
}

} // namespace vessa::dnsintercept
