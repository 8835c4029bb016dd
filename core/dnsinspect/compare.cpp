#include "core/dnsinspect/compare.hpp"

#include <algorithm>

#include "core/common/address_text.hpp"
#include "core/common/unicode_case.hpp"
#include "core/common/utf8.hpp"
#include "core/dnsinspect/inspect_query.hpp"
#include "core/runtime/run_all.hpp"

namespace vessa::dnsinspect {

namespace {

std::string lower_ascii_and_unicode(std::string_view text)
{
    return to_lower_unicode(utf8_lossy(text));
}

std::optional<Analysis> analyse(const std::vector<AnswerIp>& ips)
{
    for (const auto& ip : ips) {
        if (ip.kind != "public") {
            return Analysis{.verdict = "bogon", .bogon_ip = address_text(ip.ip)};
        }
    }
    for (const auto& ip : ips) {
        if (!ip.asn) {
            return Analysis{.verdict = "unknown"};
        }
    }
    const AnswerIp& first = ips.front();
    const std::string first_name = first.as_name.value_or("");
    const std::string key = org_key(first_name);
    for (const auto& ip : ips) {
        const bool same_asn = ip.asn == first.asn;
        const bool same_org = key.size() >= 3 && org_key(ip.as_name.value_or("")) == key;
        if (!same_asn && !same_org) {
            return Analysis{.verdict = "different_org"};
        }
    }
    std::string org;
    if (key.empty()) {
        org = std::string(trim_unicode_space(first_name));
    } else {
        const auto head = code_point_at(key, 0);
        org = to_upper_unicode(key.substr(0, head.length)) + key.substr(head.length);
    }
    return Analysis{.verdict = "same_org", .org = std::move(org)};
}

} // namespace

void to_json(json::Json& out, const AnswerIp& ip)
{
    out = json::Json::object();
    out["ip"] = address_text(ip.ip);
    out["kind"] = ip.kind;
    json::put_nullable(out, "asn", ip.asn);
    json::put_nullable(out, "asName", ip.as_name);
    json::put_nullable(out, "country", ip.country);
}

void to_json(json::Json& out, const Analysis& analysis)
{
    out = json::Json::object();
    out["verdict"] = analysis.verdict;
    json::put_nullable(out, "org", analysis.org);
    json::put_nullable(out, "bogonIp", analysis.bogon_ip);
}

void to_json(json::Json& out, const Comparison& comparison)
{
    out = json::Json::object();
    out["results"] = json::Json::array();
    for (const auto& result : comparison.results) {
        json::Json one;
        to_json(one, result);
        out["results"].push_back(std::move(one));
    }
    out["groups"] = comparison.groups;
    out["failed"] = comparison.failed;
    out["ips"] = json::Json::array();
    for (const auto& ip : comparison.ips) {
        json::Json one;
        to_json(one, ip);
        out["ips"].push_back(std::move(one));
    }
    if (comparison.analysis) {
        json::Json analysis;
        to_json(analysis, *comparison.analysis);
        out["analysis"] = std::move(analysis);
    } else {
        out["analysis"] = nullptr;
    }
}

std::string answer_signature(const InspectResult& result)
{
    std::vector<std::string> lines;
    lines.reserve(result.answers.size());
    for (const auto& row : result.answers) {
        lines.push_back(row.record_type + " " + lower_ascii_and_unicode(row.data));
    }
    std::ranges::sort(lines);
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    std::string signature = result.rcode.value_or("") + "|";
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (index > 0) {
            signature += '\n';
        }
        signature += lines[index];
    }
    return signature;
}

std::string org_key(std::string_view as_name)
{
    const std::string valid = utf8_lossy(as_name);
    const std::string_view trimmed = trim_unicode_space(valid);
    std::size_t end = 0;
    while (end < trimmed.size()) {
        const auto point = code_point_at(trimmed, end);
        if (!is_unicode_letter(point.value)) {
            break;
        }
        end += point.length;
    }
    return to_lower_unicode(trimmed.substr(0, end));
}

Comparison compare_results(std::vector<InspectResult> results, OwnerLookup lookup)
{
    Comparison comparison;
    std::vector<std::string> signatures;
    for (std::uint32_t index = 0; index < results.size(); ++index) {
        const auto& result = results[index];
        if (result.error) {
            comparison.failed.push_back(index);
            continue;
        }
        const auto signature = answer_signature(result);
        const auto found = std::ranges::find(signatures, signature);
        if (found == signatures.end()) {
            signatures.push_back(signature);
            comparison.groups.push_back({index});
        } else {
            comparison.groups[static_cast<std::size_t>(found - signatures.begin())].push_back(index);
        }
        for (const auto& row : result.answers) {
            if (row.record_type != "A" && row.record_type != "AAAA") {
                continue;
            }
            const std::string valid = utf8_lossy(row.data);
            const auto address = parse_ip(trim_unicode_space(valid));
            if (!address || std::ranges::any_of(comparison.ips, [&](const AnswerIp& ip) { return ip.ip == *address; })) {
                continue;
            }
            comparison.ips.push_back(AnswerIp{.ip = *address, .kind = std::string(ip_scope(*address))});
        }
    }
    for (auto& ip : comparison.ips) {
        if (ip.kind != "public") {
            continue;
        }
        if (const auto owner = lookup(ip.ip)) {
            ip.asn = owner->asn;
            ip.as_name = owner->name;
            ip.country = owner->country;
        }
    }
    if (comparison.groups.size() >= 2 && !comparison.ips.empty()) {
        comparison.analysis = analyse(comparison.ips);
    }
    comparison.results = std::move(results);
    return comparison;
}

boost::asio::awaitable<Comparison> tool_dns_compare(std::vector<InspectQuery> queries)
{
    if (queries.size() > kMaxComparedQueries) {
        queries.resize(kMaxComparedQueries);
    }
    std::vector<boost::asio::awaitable<InspectResult>> runs;
    runs.reserve(queries.size());
    for (auto& query : queries) {
        runs.push_back(inspect_query(std::move(query)));
    }
    auto results = co_await run_all(std::move(runs));
    co_return compare_results(std::move(results));
}

} // namespace vessa::dnsinspect
