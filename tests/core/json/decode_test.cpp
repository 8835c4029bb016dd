#include "core/json/decode.hpp"
#include "core/json/record_reader.hpp"
#include "core/json/strict_parse.hpp"

#include <gtest/gtest.h>

namespace vessa::json {
namespace {

Json parse(const char* text)
{
    return parse_strict(text).value();
}

template <class T>
std::string error_of(const char* text)
{
    auto decoded = decode<T>(parse(text));
    return decoded ? std::string("(decoded)") : decoded.error();
}

TEST(DecodeTest, IntegersCheckedForRangeAndFraction)
{
    EXPECT_EQ(decode<std::uint32_t>(parse("4294967295")).value(), 4'294'967'295u);
    EXPECT_EQ(error_of<std::uint32_t>("-1"), "invalid value: integer `-1`, expected a 32-bit unsigned integer");
    EXPECT_EQ(error_of<std::uint32_t>("4294967296"), "invalid value: integer `4294967296`, expected a 32-bit unsigned integer");
    EXPECT_EQ(error_of<std::uint32_t>("\"12\""), "invalid type: string \"12\", expected a 32-bit unsigned integer");
    EXPECT_EQ(error_of<std::uint32_t>("5.5"), "invalid type: floating point `5.5`, expected a 32-bit unsigned integer");
    EXPECT_EQ(error_of<std::uint32_t>("5.0"), "invalid type: floating point `5.0`, expected a 32-bit unsigned integer");
    EXPECT_EQ(error_of<std::uint8_t>("256"), "invalid value: integer `256`, expected an 8-bit unsigned integer");
    EXPECT_EQ(decode<std::uint64_t>(parse("18446744073709551615")).value(), 18'446'744'073'709'551'615u);
    EXPECT_FALSE(decode<std::uint64_t>(parse("18446744073709551616")).has_value());
    EXPECT_EQ(decode<std::int64_t>(parse("-9223372036854775808")).value(), std::numeric_limits<std::int64_t>::min());
    EXPECT_FALSE(decode<std::int64_t>(parse("9223372036854775808")).has_value());
    EXPECT_EQ(error_of<std::int64_t>("null"), "invalid type: null, expected a 64-bit signed integer");
}

TEST(DecodeTest, FloatsAcceptIntegersButNotOutOfRange)
{
    EXPECT_EQ(decode<float>(parse("1")).value(), 1.0f);
    EXPECT_EQ(error_of<float>("1e39"), "invalid value: floating point `1e+39`, expected a 32-bit float");
    EXPECT_EQ(decode<double>(parse("1e39")).value(), 1e39);
    // The written form of the largest float reads back; half an ulp beyond it does not.
    EXPECT_EQ(decode<float>(float32(std::numeric_limits<float>::max())).value(), std::numeric_limits<float>::max());
    EXPECT_EQ(decode<float>(parse("-3.4028235e38")).value(), -std::numeric_limits<float>::max());
    EXPECT_FALSE(decode<float>(parse("3.4028235677973366e38")).has_value());
    EXPECT_EQ(error_of<double>("true"), "invalid type: boolean `true`, expected a number");
}

TEST(DecodeTest, OptionalAndLists)
{
    EXPECT_FALSE(decode<std::optional<std::string>>(parse("null")).value().has_value());
    EXPECT_EQ(decode<std::optional<std::string>>(parse("\"a\"")).value().value(), "a");
    EXPECT_EQ(error_of<std::optional<std::string>>("1"), "invalid type: integer `1`, expected a string");
    EXPECT_EQ(decode<std::vector<std::uint16_t>>(parse("[1,2,65535]")).value(), (std::vector<std::uint16_t>{1, 2, 65535}));
    EXPECT_EQ(error_of<std::vector<std::uint16_t>>("[1,65536]"), "invalid value: integer `65536`, expected a 16-bit unsigned integer");
    EXPECT_EQ(error_of<std::vector<std::uint16_t>>("{}"), "invalid type: map, expected a sequence");
}

TEST(DecodeTest, UnknownVariantNamesTheAcceptedTexts)
{
    EXPECT_EQ(unknown_variant("ICMP", {"icmp", "tcp", "auto"}), "unknown variant `ICMP`, expected one of `icmp`, `tcp`, `auto`");
    EXPECT_EQ(unknown_variant("x", {"only"}), "unknown variant `x`, expected `only`");
}

struct Point {
    std::string name;
    std::int64_t x = 7;
    std::optional<std::int64_t> y;

    static Decoded<Point> from_json(const Json& value)
    {
        static constexpr std::string_view kFields[] = {"name", "x", "y"};
        auto reader = RecordReader::open(value, "struct Point", kFields);
        if (!reader) {
            return std::unexpected(reader.error());
        }
        Point p;
        auto name = reader->required<std::string>("name");
        if (!name) {
            return std::unexpected(name.error());
        }
        p.name = *name;
        if (auto e = reader->read_or("x", p.x)) {
            return std::unexpected(*e);
        }
        if (auto e = reader->read_or("y", p.y)) {
            return std::unexpected(*e);
        }
        return p;
    }
};

TEST(RecordReaderTest, ObjectsArraysDefaultsAndErrors)
{
    const auto full = decode<Point>(parse(R"({"y":null,"x":1,"name":"a","other":[1]})")).value();
    EXPECT_EQ(full.name, "a");
    EXPECT_EQ(full.x, 1);
    EXPECT_FALSE(full.y.has_value());

    const auto positional = decode<Point>(parse(R"(["b"])")).value();
    EXPECT_EQ(positional.name, "b");
    EXPECT_EQ(positional.x, 7);

    EXPECT_EQ(decode<Point>(parse(R"(["b",2,3])")).value().y, 3);
    EXPECT_EQ(error_of<Point>(R"(["b",2,3,4])"), "invalid length 4, expected struct Point with 3 elements");
    EXPECT_EQ(error_of<Point>("[]"), "missing field `name`");
    EXPECT_EQ(error_of<Point>(R"({"x":1})"), "missing field `name`");
    EXPECT_EQ(error_of<Point>(R"({"name":"a","x":null})"), "`x`: invalid type: null, expected a 64-bit signed integer");
    EXPECT_EQ(error_of<Point>("\"a\""), "invalid type: string \"a\", expected struct Point");
}

TEST(RecordReaderTest, ObjectOnlyRecordsRefuseArrays)
{
    static constexpr std::string_view kFields[] = {"a"};
    const Json array = parse("[1]");
    const auto reader = RecordReader::open(array, "struct A", kFields, RecordReader::Shape::object_only);
    ASSERT_FALSE(reader.has_value());
    EXPECT_EQ(reader.error(), "invalid type: sequence, expected struct A");
}

} // namespace
} // namespace vessa::json
