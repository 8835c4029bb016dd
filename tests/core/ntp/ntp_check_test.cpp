#include "core/ntp/ntp_check.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace vessa::ntp {
namespace {

std::vector<NtpResult> with_offsets(std::vector<std::optional<double>> offsets)
{
    std::vector<NtpResult> results;
    for (const auto& offset : offsets) {
        NtpResult result;
        result.server = "ntp.example";
        result.offset_ms = offset;
        if (!offset) {
            result.error = "timeout";
        }
        results.push_back(result);
    }
    return results;
}

TEST(NtpVerdictTest, MiddleOffsetDecides)
{
    struct Case {
        std::vector<std::optional<double>> offsets;
        NtpVerdict verdict;
    };
    const Case cases[] = {
        {{}, {"no_answer", std::nullopt, 0}},
        {{std::nullopt, std::nullopt}, {"no_answer", std::nullopt, 0}},
        {{-10.0, 30.0}, {"ok", 10.0, 2}},
        {{70'000.0, 500.0, 2'000.0}, {"drift", 2'000.0, 3}},
        {{1'000.0}, {"drift", 1'000.0, 1}},
        {{-999.5}, {"ok", -999.5, 1}},
        {{60'000.0}, {"off", 60'000.0, 1}},
        {{-90'000.0, std::nullopt, -90'010.0}, {"off", -90'005.0, 2}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ntp_verdict(with_offsets(c.offsets)), c.verdict) << c.offsets.size();
    }
}

TEST(NtpVerdictTest, NotANumberSortsWithoutBreakingTheOrder)
{
    const auto verdict = ntp_verdict(with_offsets({std::nan(""), 5.0, 7.0}));
    EXPECT_EQ(verdict.answered, 3u);
    ASSERT_TRUE(verdict.offset_ms);
    EXPECT_EQ(*verdict.offset_ms, 7.0);
}

TEST(NtpReportTest, JsonKeysInOrderWithNulls)
{
    NtpReport report;
    NtpResult kiss;
    kiss.server = " [2001:db8::1] ";
    kiss.address = "2001:db8::1";
    kiss.error = "kiss";
    kiss.ref_id = "RATE";
    report.results.push_back(kiss);
    report.verdict = ntp_verdict(report.results);
    EXPECT_EQ(json::compact(report.to_json()),
              R"({"results":[{"server":" [2001:db8::1] ","address":"2001:db8::1","error":"kiss","offsetMs":null,)"
              R"("delayMs":null,"stratum":null,"refId":"RATE"}],"verdict":{"kind":"no_answer","offsetMs":null,"answered":0}})");
}

} // namespace
} // namespace vessa::ntp
