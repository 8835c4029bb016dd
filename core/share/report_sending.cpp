#include "core/share/report_sending.hpp"

#include "core/common/service_http.hpp"
#include "core/json/record_reader.hpp"
#include "core/json/strict_parse.hpp"

namespace vessa::share {

namespace report_sending_detail {

// The service answers with a small object naming the report's id.
constexpr std::size_t kReportAnswerCap = 64 * 1024;
constexpr std::size_t kReportAnswerDepth = 128;

std::expected<std::string, std::string> read_answer_id(const std::string& body)
{
    auto parsed = json::parse_strict(body, json::StrictOptions{.max_depth = kReportAnswerDepth});
    if (!parsed) {
        return std::unexpected(parsed.error());
    }
    static constexpr std::string_view kFields[] = {"id"};
    auto reader = json::RecordReader::open(*parsed, "struct Answer", kFields);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    return reader->required<std::string>("id");
}

} // namespace report_sending_detail

json::Json Receipt::to_json() const
{
    json::Json out = json::Json::object();
    out["id"] = id;
    out["host"] = host;
    return out;
}

std::expected<Receipt, std::string> send_report(const SharedReport& report, const std::vector<std::string>& origins,
    long limit_ms)
{
    using namespace report_sending_detail;
    const std::string body = write_shared_report(report);
    auto make_request = [&](const std::string& origin) {
        ServiceRequest request;
        request.url = origin + "/api/kestrelin/reports";
        request.post_json = body;
        request.limit_ms = limit_ms;
        request.body_cap = kReportAnswerCap;
        return request;
    };
    auto read = [](const std::string& origin, ServiceResponse response) -> std::expected<Receipt, std::string> {
        if (response.body_error) {
            return std::unexpected("unexpected answer from " + service_failure(origin, *response.body_error));
        }
        auto id = read_answer_id(response.body);
        if (!id) {
            return std::unexpected("unexpected answer from " + service_failure(origin, id.error()));
        }
        return Receipt{std::move(*id), origin};
    };
    return ask_service_origins<Receipt>(origins, "no report host", make_request, read);
}

} // namespace vessa::share
