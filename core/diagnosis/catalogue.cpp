#include "core/diagnosis/catalogue.hpp"

#include <array>

namespace vessa::diagnosis {

namespace catalogue_names {

#define VESSA_ENUM_TEXT(name) #name,
constexpr std::array<std::string_view, 52> causes{VESSA_FINDING_CAUSES(VESSA_ENUM_TEXT)};
constexpr std::array<std::string_view, 51> steps{VESSA_FINDING_STEPS(VESSA_ENUM_TEXT)};
constexpr std::array<std::string_view, 73> kinds{VESSA_FINDING_KINDS(VESSA_ENUM_TEXT)};
constexpr std::array<std::string_view, 23> verdicts{VESSA_VERDICT_KINDS(VESSA_ENUM_TEXT)};
#undef VESSA_ENUM_TEXT
constexpr std::array<std::string_view, 4> severities{"problem", "warning", "info", "ok"};

template <std::size_t N, class E>
std::string_view name_of(const std::array<std::string_view, N>& table, E value)
{
    const auto index = static_cast<std::size_t>(value);
    return index < N ? table[index] : std::string_view{};
}

} // namespace catalogue_names

std::string_view severity_text(Severity severity) { return catalogue_names::name_of(catalogue_names::severities, severity); }
std::string_view cause_text(FindingCause cause) { return catalogue_names::name_of(catalogue_names::causes, cause); }
std::string_view step_text(FindingStep step) { return catalogue_names::name_of(catalogue_names::steps, step); }
std::string_view kind_text(FindingKindId kind) { return catalogue_names::name_of(catalogue_names::kinds, kind); }
std::string_view verdict_kind_text(VerdictKindId kind) { return catalogue_names::name_of(catalogue_names::verdicts, kind); }

std::optional<double> FindingKind::number(std::string_view key) const
{
    const auto found = data.find(std::string(key));
    if (found == data.end() || !found->is_number()) {
        return std::nullopt;
    }
    return found->get<double>();
}

json::Json kind_json(const FindingKind& kind)
{
    json::Json out = json::Json::object();
    out["kind"] = kind_text(kind.id);
    for (const auto& [key, value] : kind.data.items()) {
        out[key] = value;
    }
    return out;
}

void to_json(json::Json& out, const Finding& finding)
{
    out = json::Json::object();
    out["severity"] = severity_text(finding.severity);
    out["what"] = kind_json(finding.what);
    json::Json causes = json::Json::array();
    for (const FindingCause cause : finding.causes) {
        causes.push_back(cause_text(cause));
    }
    out["causes"] = std::move(causes);
    json::Json steps = json::Json::array();
    for (const FindingStep step : finding.steps) {
        steps.push_back(step_text(step));
    }
    out["steps"] = std::move(steps);
    if (finding.offers_kestrelin) {
        out["goto"] = "kestrelin";
    } else {
        out["goto"] = nullptr;
    }
}

void to_json(json::Json& out, const Verdict& verdict)
{
    out = json::Json::object();
    out["severity"] = severity_text(verdict.severity);
    json::Json what = json::Json::object();
    what["kind"] = verdict_kind_text(verdict.kind);
    if (verdict.kind == VerdictKindId::slow_speed) {
        what["download_mbps"] = verdict.download_mbps;
    } else if (verdict.kind == VerdictKindId::minor) {
        what["count"] = verdict.count;
    }
    out["what"] = std::move(what);
}

} // namespace vessa::diagnosis
