#include "core/tray/tray_texts.hpp"

#include <cmath>

#include "core/json/record_reader.hpp"

namespace vessa::tray {
namespace {

// One pass over `text`, so a replacement that itself holds the placeholder is left alone.
std::string replace_all(std::string_view text, std::string_view placeholder, std::string_view replacement)
{
    std::string result;
    std::size_t from = 0;
    while (true) {
        const std::size_t found = text.find(placeholder, from);
        if (found == std::string_view::npos) {
            result.append(text.substr(from));
            return result;
        }
        result.append(text.substr(from, found - from));
        result.append(replacement);
        from = found + placeholder.size();
    }
}

} // namespace

json::Decoded<TrayTexts> TrayTexts::from_json(const json::Json& value)
{
    static constexpr std::string_view kFields[] = {"toggle", "widget", "overlay", "quit", "tooltip", "timeout"};
    auto reader = json::RecordReader::open(value, "struct TrayTexts", kFields, json::RecordReader::Shape::object_only);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    TrayTexts texts;
    std::string* targets[] = {&texts.toggle, &texts.widget, &texts.overlay, &texts.quit, &texts.tooltip, &texts.timeout};
    for (std::size_t index = 0; index < std::size(kFields); ++index) {
        auto field = reader->required<std::string>(kFields[index]);
        if (!field) {
            return std::unexpected(field.error());
        }
        *targets[index] = std::move(*field);
    }
    return texts;
}

std::string tray_latency_text(const TrayTexts& texts, std::optional<double> latency_ms)
{
    // A latency that is not a number cannot be shown; it reads like no answer.
    if (!latency_ms || !std::isfinite(*latency_ms)) {
        return texts.timeout;
    }
    return std::to_string(std::llround(*latency_ms)) + "ms";
}

std::string tray_tooltip(const TrayTexts& texts, std::optional<double> latency_ms, std::uint8_t score)
{
    const std::string with_latency = replace_all(texts.tooltip, "{latency}", tray_latency_text(texts, latency_ms));
    return replace_all(with_latency, "{score}", std::to_string(score));
}

} // namespace vessa::tray
