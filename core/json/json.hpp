// The JSON conventions every record follows.
//
// - Records the program declares are `Json` (insertion-ordered) objects written in declared key
//   order; generic values are `SortedJson`, whose keys come out in ascending byte order at every
//   level.
// - Non-finite floats are written as null (the writer does this for every double).
// - 32-bit floats go through `float32` so that 0.85f is written 0.85, not 0.8500000238418579.
// - Whole 64-bit floats keep their ".0" (150.0), as the writer already does.
// - An optional value is either left out (`put_if`) or written as null (`put_nullable`); each
//   record says which.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vessa::json {

using Json = nlohmann::ordered_json;
using SortedJson = nlohmann::json;

// A 32-bit float as the double whose shortest decimal form equals the float's shortest form.
Json float32(float value);

// Writes `value` under `key` only when it holds one.
template <class T>
void put_if(Json& object, std::string_view key, const std::optional<T>& value)
{
    if (value) {
        object[std::string(key)] = *value;
    }
}

// Writes `value` under `key`, or null when it holds none.
template <class T>
void put_nullable(Json& object, std::string_view key, const std::optional<T>& value)
{
    if (value) {
        object[std::string(key)] = *value;
    } else {
        object[std::string(key)] = nullptr;
    }
}

// Re-keys a value so that every object's keys are in ascending byte order.
SortedJson sorted(const Json& value);

// Compact text of a value (no spaces), as stored and sent.
std::string compact(const Json& value);
std::string compact(const SortedJson& value);

// Two-space indented text with no newline after the closing bracket.
std::string pretty(const Json& value);

// How a value looks in an error text: null, boolean `true`, integer `5`, floating point `5.5`,
// string "12", sequence, map.
std::string describe(const Json& value);

} // namespace vessa::json
