#include "core/dohjson/doh_json.hpp"

#include <gtest/gtest.h>

namespace vessa::dohjson {
namespace {

TEST(DohJsonTest, BothReadingsOfTheEnvelope)
{
    struct Case {
        const char* body;
        std::optional<DohResponse> full; // none: the full reading fails
        std::optional<std::vector<std::string>> data;
    };
    const Case cases[] = {
        {R"({"Status":0})", DohResponse{0, {}}, std::vector<std::string>{}},
        {R"({"Status":3,"Comment":["x",{"y":1}],"Question":[{"name":"a.","type":1}]})", DohResponse{3, {}},
            std::vector<std::string>{}},
        {R"( {"Answer":[{"name":"a.","type":1,"TTL":5,"data":"192.0.2.1"},{"type":16,"data":"\"t\""}],"Status":0} )",
            DohResponse{0, {{1, "192.0.2.1"}, {16, "\"t\""}}}, std::vector<std::string>{"192.0.2.1", "\"t\""}},
        {R"({"Answer":[]})", std::nullopt, std::vector<std::string>{}},
        {R"({"Status":0,"Answer":null})", std::nullopt, std::nullopt},
        {R"({"Status":0,"Answer":{}})", std::nullopt, std::nullopt},
        {R"({"Status":0,"Answer":[{"data":"x"}]})", std::nullopt, std::vector<std::string>{"x"}},
        {R"({"Status":0,"Answer":[{"type":1}]})", std::nullopt, std::nullopt},
        {R"({"Status":0,"Answer":[{"type":1,"data":5}]})", std::nullopt, std::nullopt},
        {R"({"Status":"0","Answer":[{"data":"x"}]})", std::nullopt, std::vector<std::string>{"x"}},
        {R"({"status":0})", std::nullopt, std::vector<std::string>{}},
        // Repeated keys, fractions, out-of-range numbers and trailing data fail the read.
        {R"({"Status":0,"Status":0})", std::nullopt, std::nullopt},
        {R"({"Answer":[],"Answer":[]})", std::nullopt, std::nullopt},
        {R"({"Status":0,"Answer":[{"type":1,"data":"a","data":"b"}]})", std::nullopt, std::nullopt},
        {R"({"Status":0.0})", std::nullopt, std::vector<std::string>{}},
        {R"({"Status":1e0})", std::nullopt, std::vector<std::string>{}},
        {R"({"Status":-1})", std::nullopt, std::vector<std::string>{}},
        {R"({"Status":4294967296})", std::nullopt, std::vector<std::string>{}},
        {R"({"Status":4294967295})", DohResponse{4294967295U, {}}, std::vector<std::string>{}},
        {R"({"Status":0,"Answer":[{"type":65536,"data":"x"}]})", std::nullopt, std::vector<std::string>{"x"}},
        {R"({"Status":0,"Answer":[{"type":1.5,"data":"x"}]})", std::nullopt, std::vector<std::string>{"x"}},
        {R"({"Status":0} {"Status":0})", std::nullopt, std::nullopt},
        {R"({"Status":0}x)", std::nullopt, std::nullopt},
        {R"([{"Status":0}])", std::nullopt, std::nullopt},
        {R"()", std::nullopt, std::nullopt},
        {R"({"Status":0)", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto full = read_doh_response(c.body);
        ASSERT_EQ(full.has_value(), c.full.has_value()) << c.body;
        if (full) {
            EXPECT_EQ(*full, *c.full) << c.body;
        } else {
            EXPECT_FALSE(full.error().empty());
        }
        const auto data = read_doh_answer_data(c.body);
        ASSERT_EQ(data.has_value(), c.data.has_value()) << c.body;
        if (data) {
            EXPECT_EQ(*data, *c.data) << c.body;
        }
    }
}

TEST(DohJsonTest, CdnMeta)
{
    struct Case {
        const char* body;
        std::optional<CdnMeta> meta;
    };
    const Case cases[] = {
        {R"({"country":"DE"})", CdnMeta{"DE", std::nullopt, std::nullopt}},
        {R"({"country":null,"asn":null,"asOrganization":null,"colo":"FRA"})", CdnMeta{}},
        {R"({"country":"DE","asn":3320,"asOrganization":"Deutsche Telekom AG"})", CdnMeta{"DE", 3320, "Deutsche Telekom AG"}},
        {R"({"asn":4294967295})", CdnMeta{std::nullopt, 4294967295U, std::nullopt}},
        {R"({"asn":4294967296})", std::nullopt},
        {R"({"asn":"3320"})", std::nullopt},
        {R"({"asn":3320.5})", std::nullopt},
        {R"({"asn":-1})", std::nullopt},
        {R"({"country":"DE","country":"FR"})", std::nullopt},
        {R"({"country":1})", std::nullopt},
        {R"({} [])", std::nullopt},
        {R"("DE")", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto meta = read_cdn_meta(c.body);
        ASSERT_EQ(meta.has_value(), c.meta.has_value()) << c.body;
        if (meta) {
            EXPECT_EQ(*meta, *c.meta) << c.body;
        }
    }
}

} // namespace
} // namespace vessa::dohjson
