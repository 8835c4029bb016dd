#include "core/update/update_answer.hpp"

#include "core/json/record_reader.hpp"
#include "core/json/strict_parse.hpp"

namespace vessa::update {

json::Decoded<UpdateAnswer> UpdateAnswer::from_json(const json::Json& value)
{
    static constexpr std::string_view kFields[] = {"version", "url", "size", "signature", "notes", "pub_date"};
    auto reader = json::RecordReader::open(value, "struct UpdateAnswer", kFields, json::RecordReader::Shape::object_only);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    auto version = reader->required<std::string>("version");
    auto url = reader->required<std::string>("url");
    auto size = reader->required<std::uint64_t>("size");
    auto signature = reader->required<std::string>("signature");
    if (!version || !url || !size || !signature) {
        return std::unexpected(!version ? version.error() : !url ? url.error() : !size ? size.error() : signature.error());
    }
    UpdateAnswer answer{std::move(*version), std::move(*url), *size, std::move(*signature), std::nullopt, std::nullopt};
    if (auto error = reader->read_or("notes", answer.notes)) {
        return std::unexpected(*error);
    }
    if (auto error = reader->read_or("pub_date", answer.pub_date)) {
        return std::unexpected(*error);
    }
    return answer;
}

json::Decoded<UpdateAnswer> read_update_answer(std::string_view body)
{
    auto parsed = json::parse_strict(body, json::StrictOptions{});
    if (!parsed) {
        return std::unexpected(parsed.error());
    }
    return UpdateAnswer::from_json(*parsed);
}

} // namespace vessa::update
