#include "core/dohjson/doh_json.hpp"

#include "core/json/record_reader.hpp"
#include "core/json/strict_parse.hpp"

namespace vessa::dohjson {

namespace {

using json::Decoded;
using json::Json;
using json::RecordReader;

// One answer element of the full reading.
struct FullAnswer {
    DohAnswer answer;
    static Decoded<FullAnswer> from_json(const Json& value)
    {
        static constexpr std::string_view kFields[] = {"type", "data"};
        auto reader = RecordReader::open(value, "struct Answer", kFields, RecordReader::Shape::object_only);
        if (!reader) {
            return std::unexpected(reader.error());
        }
        auto type = reader->required<std::uint16_t>("type");
        if (!type) {
            return std::unexpected(type.error());
        }
        auto data = reader->required<std::string>("data");
        if (!data) {
            return std::unexpected(data.error());
        }
        return FullAnswer{DohAnswer{*type, std::move(*data)}};
    }
};

// One answer element of the data-only reading.
struct DataOnly {
    std::string data;
    static Decoded<DataOnly> from_json(const Json& value)
    {
        static constexpr std::string_view kFields[] = {"data"};
        auto reader = RecordReader::open(value, "struct Answer", kFields, RecordReader::Shape::object_only);
        if (!reader) {
            return std::unexpected(reader.error());
        }
        auto data = reader->required<std::string>("data");
        if (!data) {
            return std::unexpected(data.error());
        }
        return DataOnly{std::move(*data)};
    }
};

} // namespace

std::expected<DohResponse, std::string> read_doh_response(std::string_view body)
{
    const auto value = json::parse_strict(body);
    if (!value) {
        return std::unexpected(value.error());
    }
    static constexpr std::string_view kFields[] = {"Status", "Answer"};
    auto reader = RecordReader::open(*value, "struct Response", kFields, RecordReader::Shape::object_only);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    auto status = reader->required<std::uint32_t>("Status");
    if (!status) {
        return std::unexpected(status.error());
    }
    std::vector<FullAnswer> answers;
    if (auto error = reader->read_or("Answer", answers)) {
        return std::unexpected(*error);
    }
    DohResponse response{.status = *status};
    response.answers.reserve(answers.size());
    for (auto& answer : answers) {
        response.answers.push_back(std::move(answer.answer));
    }
    return response;
}

std::expected<std::vector<std::string>, std::string> read_doh_answer_data(std::string_view body)
{
    const auto value = json::parse_strict(body);
    if (!value) {
        return std::unexpected(value.error());
    }
    static constexpr std::string_view kFields[] = {"Answer"};
    auto reader = RecordReader::open(*value, "struct Response", kFields, RecordReader::Shape::object_only);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    std::vector<DataOnly> answers;
    if (auto error = reader->read_or("Answer", answers)) {
        return std::unexpected(*error);
    }
    std::vector<std::string> texts;
    texts.reserve(answers.size());
    for (auto& answer : answers) {
        texts.push_back(std::move(answer.data));
    }
    return texts;
}

std::expected<CdnMeta, std::string> read_cdn_meta(std::string_view body)
{
    const auto value = json::parse_strict(body);
    if (!value) {
        return std::unexpected(value.error());
    }
    static constexpr std::string_view kFields[] = {"country", "asn", "asOrganization"};
    auto reader = RecordReader::open(*value, "struct Meta", kFields, RecordReader::Shape::object_only);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    CdnMeta meta;
    if (auto error = reader->read_or("country", meta.country)) {
        return std::unexpected(*error);
    }
    if (auto error = reader->read_or("asn", meta.asn)) {
        return std::unexpected(*error);
    }
    if (auto error = reader->read_or("asOrganization", meta.as_organization)) {
        return std::unexpected(*error);
    }
    return meta;
}

} // namespace vessa::dohjson
