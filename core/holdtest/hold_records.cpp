#include "core/holdtest/hold_records.hpp"

#include <array>

#include "core/json/record_reader.hpp"

namespace vessa::holdtest {

namespace {

constexpr std::array<std::string_view, 7> kHoldCodeTexts = {
    "hold_ok", "cut_after_bytes", "cut_after_time", "idle_killed", "throttled", "site_failed", "site_refused"};

} // namespace

std::string_view exchange_phase_text(ExchangePhase phase)
{
    constexpr std::array<std::string_view, 4> kTexts = {"burst", "idle", "control", "paced"};
    return kTexts.at(static_cast<std::size_t>(phase));
}

std::string_view exchange_end_text(ExchangeEnd end)
{
    constexpr std::array<std::string_view, 6> kTexts = {
        "complete", "reset", "timeout", "closed", "server_closed", "failed"};
    return kTexts.at(static_cast<std::size_t>(end));
}

bool is_cut(ExchangeEnd end)
{
    return end == ExchangeEnd::reset || end == ExchangeEnd::timeout || end == ExchangeEnd::closed ||
           end == ExchangeEnd::failed;
}

std::string_view hold_code_text(HoldCode code)
{
    return kHoldCodeTexts.at(static_cast<std::size_t>(code));
}

std::optional<HoldCode> hold_code_from_text(std::string_view text)
{
    for (std::size_t i = 0; i < kHoldCodeTexts.size(); ++i) {
        if (kHoldCodeTexts[i] == text) {
            return static_cast<HoldCode>(i);
        }
    }
    return std::nullopt;
}

std::string_view compare_code_text(CompareCode code)
{
    constexpr std::array<std::string_view, 4> kTexts = {"cut_by_name", "cut_by_address", "no_cut", "not_comparable"};
    return kTexts.at(static_cast<std::size_t>(code));
}

json::Decoded<HoldCode> hold_code_from_json(const json::Json& value)
{
    if (!value.is_string()) {
        return std::unexpected(json::invalid_type(value, "a string"));
    }
    const auto& text = value.get_ref<const std::string&>();
    if (auto code = hold_code_from_text(text)) {
        return *code;
    }
    return std::unexpected(json::unknown_variant(text, {"hold_ok", "cut_after_bytes", "cut_after_time",
        "idle_killed", "throttled", "site_failed", "site_refused"}));
}

json::Decoded<HoldResult> HoldResult::from_json(const json::Json& value)
{
    static constexpr std::string_view kFields[] = {"code", "resetLater", "bytesBeforeCut", "msBeforeCut", "idleS",
        "resetAfterMs", "totalBytes", "kbps", "controlsOk", "controls"};
    auto reader = json::RecordReader::open(value, "struct HoldResult", kFields);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    HoldResult result;
    if (const json::Json* code = reader->find("code"); code != nullptr && !code->is_null()) {
        auto read = hold_code_from_json(*code);
        if (!read) {
            return std::unexpected("`code`: " + read.error());
        }
        result.code = *read;
    }
    // The hold test writes every one of these; a result without them was not written by it.
    auto reset_later = reader->required<bool>("resetLater");
    if (!reset_later) {
        return std::unexpected(reset_later.error());
    }
    auto total = reader->required<std::uint64_t>("totalBytes");
    if (!total) {
        return std::unexpected(total.error());
    }
    auto controls_ok = reader->required<std::uint8_t>("controlsOk");
    if (!controls_ok) {
        return std::unexpected(controls_ok.error());
    }
    auto controls = reader->required<std::uint8_t>("controls");
    if (!controls) {
        return std::unexpected(controls.error());
    }
    result.reset_later = *reset_later;
    result.total_bytes = *total;
    result.controls_ok = *controls_ok;
    result.controls = *controls;
    std::optional<std::string> error;
    if ((error = reader->read_or("bytesBeforeCut", result.bytes_before_cut)) ||
        (error = reader->read_or("msBeforeCut", result.ms_before_cut)) ||
        (error = reader->read_or("idleS", result.idle_s)) ||
        (error = reader->read_or("resetAfterMs", result.reset_after_ms)) ||
        (error = reader->read_or("kbps", result.kbps))) {
        return std::unexpected(*error);
    }
    return result;
}

json::Decoded<HoldInput> HoldInput::from_json(const json::Json& value)
{
    static constexpr std::string_view kFields[] = {"site", "path", "largePath"};
    auto reader = json::RecordReader::open(value, "struct HoldInput", kFields);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    HoldInput input;
    auto site = reader->required<std::string>("site");
    if (!site) {
        return std::unexpected(site.error());
    }
    input.site = std::move(*site);
    if (auto error = reader->read_or("path", input.path)) {
        return std::unexpected(*error);
    }
    if (auto error = reader->read_or("largePath", input.large_path)) {
        return std::unexpected(*error);
    }
    return input;
}

json::Json to_json(const Connection& connection)
{
    json::Json out = json::Json::object();
    out["index"] = connection.index;
    out["ok"] = connection.ok;
    out["tcpMs"] = connection.tcp_ms;
    out["tlsMs"] = connection.tls_ms;
    out["openedMs"] = connection.opened_ms;
    json::put_if(out, "error", connection.error);
    return out;
}

json::Json to_json(const Exchange& exchange)
{
    json::Json out = json::Json::object();
    out["conn"] = exchange.conn;
    out["phase"] = exchange_phase_text(exchange.phase);
    json::put_if(out, "idleS", exchange.idle_s);
    out["sent"] = exchange.sent;
    out["sentMs"] = exchange.sent_ms;
    json::put_if(out, "firstByteMs", exchange.first_byte_ms);
    json::put_if(out, "lastByteMs", exchange.last_byte_ms);
    out["doneMs"] = exchange.done_ms;
    out["bytes"] = exchange.bytes;
    json::put_if(out, "status", exchange.status);
    if (exchange.challenged) {
        out["challenged"] = true;
    }
    out["end"] = exchange_end_text(exchange.end);
    json::put_if(out, "error", exchange.error);
    return out;
}

json::Json to_json(const HoldResult& result)
{
    json::Json out = json::Json::object();
    if (result.code) {
        out["code"] = hold_code_text(*result.code);
    } else {
        out["code"] = nullptr;
    }
    out["resetLater"] = result.reset_later;
    json::put_if(out, "bytesBeforeCut", result.bytes_before_cut);
    json::put_if(out, "msBeforeCut", result.ms_before_cut);
    json::put_if(out, "idleS", result.idle_s);
    json::put_if(out, "resetAfterMs", result.reset_after_ms);
    out["totalBytes"] = result.total_bytes;
    json::put_if(out, "kbps", result.kbps);
    out["controlsOk"] = result.controls_ok;
    out["controls"] = result.controls;
    return out;
}

json::Json to_json(const HoldReport& report)
{
    json::Json out = json::Json::object();
    out["site"] = report.site;
    out["path"] = report.path;
    json::put_if(out, "largePath", report.large_path);
    json::put_nullable(out, "address", report.address);
    out["result"] = to_json(report.result);
    json::Json connections = json::Json::array();
    for (const auto& connection : report.connections) {
        connections.push_back(to_json(connection));
    }
    out["connections"] = std::move(connections);
    json::Json exchanges = json::Json::array();
    for (const auto& exchange : report.exchanges) {
        exchanges.push_back(to_json(exchange));
    }
    out["exchanges"] = std::move(exchanges);
    json::Json timeline = json::Json::array();
    for (const auto& [ms, bytes] : report.timeline) {
        timeline.push_back(json::Json::array({ms, bytes}));
    }
    out["timeline"] = std::move(timeline);
    out["ms"] = report.ms;
    json::put_if(out, "error", report.error);
    return out;
}

json::Json to_json(const CompareReport& report)
{
    json::Json out = json::Json::object();
    out["site"] = report.site;
    out["control"] = report.control;
    json::put_nullable(out, "address", report.address);
    out["code"] = compare_code_text(report.code);
    out["siteTest"] = to_json(report.site_test);
    if (report.control_test) {
        out["controlTest"] = to_json(*report.control_test);
    }
    out["ms"] = report.ms;
    return out;
}

} // namespace vessa::holdtest
