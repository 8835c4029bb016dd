#include "core/censorship/control_sites.hpp"

#include <gtest/gtest.h>

namespace vessa::censorship {
namespace {

TEST(ControlSites, DomesticListByCodeInternationalAlways)
{
    const auto ir = control_sites("IR");
    ASSERT_EQ(ir.domestic.size(), 5U);
    EXPECT_EQ(control_sites("ir"), ir);
    EXPECT_EQ(control_sites("iR"), ir);
    for (const char* none : {" IR", "IRN", "", "FR"}) {
        const auto controls = control_sites(none);
        EXPECT_TRUE(controls.domestic.empty()) << none;
        EXPECT_EQ(controls.international, ir.international);
    }
    ASSERT_EQ(ir.international.size(), 5U);
    EXPECT_EQ(ir.international[1], "1.1.1.1");
    for (const char* code : {"CN", "RU", "CU", "TM"}) {
        EXPECT_EQ(control_sites(code).domestic.size(), 5U) << code;
    }
    auto copy = control_sites("RU");
    copy.domestic.clear();
    EXPECT_EQ(control_sites("RU").domestic.size(), 5U);
}

SiteReport reach_report(std::optional<bool> tcp, std::optional<bool> tls, std::optional<bool> http)
{
    SiteReport out;
    if (tcp) out.tcp = Step{.ok = *tcp};
    if (tls) out.tls = TlsStep{.ok = *tls};
    if (http) out.http = HttpStep{.ok = *http};
    return out;
}

TEST(SiteReached, TcpAndEitherTlsOrAnyHttpStep)
{
    EXPECT_TRUE(site_reached(reach_report(true, false, false)));
    EXPECT_FALSE(site_reached(reach_report(true, false, std::nullopt)));
    EXPECT_TRUE(site_reached(reach_report(true, true, false)));
    EXPECT_FALSE(site_reached(reach_report(std::nullopt, std::nullopt, std::nullopt)));
    EXPECT_FALSE(site_reached(reach_report(false, std::nullopt, std::nullopt)));
}

TEST(MajorityReached, AtLeastHalf)
{
    const auto group = [](int reached, int total) {
        std::vector<SiteReport> reports;
        for (int i = 0; i < total; ++i) {
            reports.push_back(i < reached ? reach_report(true, true, true) : reach_report(false, std::nullopt, std::nullopt));
        }
        return majority_reached(reports);
    };
    EXPECT_FALSE(group(0, 0));
    EXPECT_TRUE(group(1, 1));
    EXPECT_TRUE(group(1, 2));
    EXPECT_FALSE(group(1, 3));
    EXPECT_TRUE(group(2, 3));
    EXPECT_TRUE(group(2, 4));
    EXPECT_FALSE(group(2, 5));
    EXPECT_TRUE(group(3, 5));
}

} // namespace
} // namespace vessa::censorship
