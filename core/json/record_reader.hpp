// Reading a declared record from JSON: an object whose members come in any order (unknown keys
// are skipped), or, where a record allows it, an array giving the fields by position in declared
// order. A field error names its key: "`opacity`: invalid type: string \"x\", expected ...".
//
//   static Decoded<Widget> from_json(const Json& value) {
//       static constexpr std::string_view kFields[] = {"enabled", "pinned", "opacity"};
//       auto reader = RecordReader::open(value, "struct WidgetSettings", kFields);
//       if (!reader) return std::unexpected(reader.error());
//       Widget w;
//       if (auto e = reader->read_or("enabled", w.enabled)) return std::unexpected(*e);
//       ...
//   }
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/json/decode.hpp"

namespace vessa::json {

class RecordReader {
public:
    enum class Shape { object_or_array, object_only };

    // `fields` lists the record's keys in declared order; it must outlive the reader.
    static Decoded<RecordReader> open(const Json& value, std::string_view expecting,
        std::span<const std::string_view> fields, Shape shape = Shape::object_or_array);

    // The member for `key`, or nothing when it is absent (a missing trailing array position is
    // absent too). Null is returned as a value: only optional fields accept it.
    const Json* find(std::string_view key) const;

    // A field that must be present.
    template <class T>
    Decoded<T> required(std::string_view key) const
    {
        const Json* member = find(key);
        if (member == nullptr) {
            return std::unexpected(missing_field(key));
        }
        return with_key(key, decode<T>(*member));
    }

    // A field that keeps `target`'s current value (its default) when absent. Returns the error
    // text when the member is present but does not decode.
    template <class T>
    std::optional<std::string> read_or(std::string_view key, T& target) const
    {
        const Json* member = find(key);
        if (member == nullptr) {
            return std::nullopt;
        }
        auto decoded = with_key(key, decode<T>(*member));
        if (!decoded) {
            return std::move(decoded.error());
        }
        target = std::move(*decoded);
        return std::nullopt;
    }

private:
    RecordReader(const Json& value, std::span<const std::string_view> fields)
        : value_(&value), fields_(fields)
    {
    }

    template <class T>
    static Decoded<T> with_key(std::string_view key, Decoded<T>&& decoded)
    {
        if (!decoded) {
            return std::unexpected("`" + std::string(key) + "`: " + decoded.error());
        }
        return std::move(decoded);
    }

    const Json* value_;
    std::span<const std::string_view> fields_;
};

} // namespace vessa::json
