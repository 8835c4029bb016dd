#include "core/json/record_reader.hpp"

namespace vessa::json {

Decoded<RecordReader> RecordReader::open(const Json& value, std::string_view expecting,
    std::span<const std::string_view> fields, Shape shape)
{
    if (value.is_object()) {
        return RecordReader(value, fields);
    }
    if (value.is_array() && shape == Shape::object_or_array) {
        if (value.size() > fields.size()) {
            return std::unexpected("invalid length " + std::to_string(value.size()) + ", expected " + std::string(expecting)
                + " with " + std::to_string(fields.size()) + " elements");
        }
        return RecordReader(value, fields);
    }
    return std::unexpected(invalid_type(value, expecting));
}

const Json* RecordReader::find(std::string_view key) const
{
    if (value_->is_object()) {
        const auto it = value_->find(key);
        return it == value_->end() ? nullptr : &*it;
    }
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (fields_[i] == key) {
            return i < value_->size() ? &(*value_)[i] : nullptr;
        }
    }
    return nullptr;
}

} // namespace vessa::json
