#include "core/common/csv.hpp"

#include <limits>

#include <gtest/gtest.h>

namespace vessa {
namespace {

TEST(CsvTest, FieldsAreQuotedOnlyWhenTheyMustBeAndFormulasBecomeText)
{
    const struct {
        std::string_view text;
        std::string_view field;
    } cases[] = {
        {"", ""},
        {"example.com", "example.com"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\rhere", "\"cr\rhere\""},
        {" padded ", " padded "},
        {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
        {"+1", "'+1"},
        {"-2", "'-2"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\t=1+2", "'\t=1+2"},
        {"\r=1+2", "\"'\r=1+2\""},
        {"a\t=b", "a\t=b"},
        {"a=b", "a=b"},
        {"{\"k\":1}", "\"{\"\"k\"\":1}\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(csv_field(c.text), c.field) << c.text;
    }
}

TEST(CsvTest, TimestampsRoundDownAlsoBefore1970)
{
    const struct {
        std::int64_t ms;
        std::string_view text;
    } cases[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {1'700'000'000'123, "2023-11-14T22:13:20.123Z"},
        {-1, "1969-12-31T23:59:59.999Z"},
        {-1'000, "1969-12-31T23:59:59.000Z"},
        {-1'001, "1969-12-31T23:59:58.999Z"},
        {-86'400'000, "1969-12-31T00:00:00.000Z"},
        {951'782'400'000, "2000-02-29T00:00:00.000Z"},
        {253'402'300'799'999, "9999-12-31T23:59:59.999Z"},
        {253'402'300'800'000, "10000-01-01T00:00:00.000Z"},
        {-62'167'219'200'000, "0000-01-01T00:00:00.000Z"},
        {-62'167'219'200'001, "-0001-12-31T23:59:59.999Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utc_timestamp_ms(c.ms), c.text) << c.ms;
    }
    // The extremes of the type format without overflowing.
    EXPECT_FALSE(utc_timestamp_ms(std::numeric_limits<std::int64_t>::min()).empty());
    EXPECT_FALSE(utc_timestamp_ms(std::numeric_limits<std::int64_t>::max()).empty());
}

} // namespace
} // namespace vessa
