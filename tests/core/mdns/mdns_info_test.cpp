#include "core/mdns/mdns_info.hpp"

#include <gtest/gtest.h>

namespace vessa::mdns {
namespace {

MdnsRecord ptr(std::string name, std::string target)
{
    return {std::move(name), kTypePtr, PtrData{std::move(target)}};
}
MdnsRecord srv(std::string name, std::string target)
{
    return {std::move(name), kTypeSrv, SrvData{std::move(target), 631}};
}
MdnsRecord txt(std::string name, std::vector<std::pair<std::string, std::string>> pairs)
{
    return {std::move(name), kTypeTxt, TxtData{std::move(pairs)}};
}
MdnsRecord a(std::string name)
{
    return {std::move(name), kTypeA, AData{{192, 168, 1, 9}}};
}

TEST(MdnsInfoTest, ServiceNamesAreSplitIntoInstanceAndType)
{
    struct Case {
        std::string name;
        std::optional<std::string> instance;
        std::optional<std::string> service;
    };
    const Case cases[] = {
        {"_services._dns-sd._udp.local", std::nullopt, "_services._dns-sd._udp"},
        {"_IPP._TCP.local", std::nullopt, "_ipp._tcp"},
        {"Office Printer._ipp._tcp.local", "Office Printer", "_ipp._tcp"},
        {"Kitchen._Spotify-Connect._tcp.LOCAL", "Kitchen", "_spotify-connect._tcp"},
        {"host.local", std::nullopt, std::nullopt},
        {"_ipp._sctp.local", std::nullopt, std::nullopt},
        {"x._ipp.sub._tcp.local", std::nullopt, std::nullopt},
        {"ipp._tcp.local", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_service_name(c.name);
        EXPECT_EQ(parsed.has_value(), c.service.has_value()) << c.name;
        if (parsed && c.service) {
            EXPECT_EQ(parsed->instance, c.instance) << c.name;
            EXPECT_EQ(parsed->service, *c.service) << c.name;
        }
    }
}

TEST(MdnsInfoTest, InstanceNamesAreCleanedForPeople)
{
    EXPECT_EQ(clean_instance_name("a1b2c3d4e5f6@Living Room"), "Living Room");
    EXPECT_EQ(clean_instance_name("Office Printer [3F2A1B]"), "Office Printer");
    EXPECT_EQ(clean_instance_name("Office Printer [a very long tag]"), "Office Printer [a very long tag]");
    EXPECT_EQ(clean_instance_name("  "), std::nullopt);
    EXPECT_EQ(clean_instance_name("1b7e3f2a-0c4d-4e5f-9a8b-112233445566"), std::nullopt);
    EXPECT_EQ(clean_instance_name("a1b2c3d4e5@Room"), "a1b2c3d4e5@Room");
}

TEST(MdnsInfoTest, APrinterGetsItsInstanceNameAndTheEarliestModelKey)
{
    const std::vector<MdnsRecord> records = {
        ptr("_services._dns-sd._udp.local", "_ipp._tcp.local"),
        ptr("_ipp._tcp.local", "Office Printer._ipp._tcp.local"),
        txt("Office Printer._ipp._tcp.local", {{"product", "(LaserJet Pro M404)"}, {"ty", "HP LaserJet Pro"}}),
        srv("Office Printer._ipp._tcp.local", "npi3f2a1b.local."),
        a("npi3f2a1b.local"),
    };
    const auto info = build_mdns_info(records);
    EXPECT_EQ(info.services, std::vector<std::string>({"_ipp._tcp"}));
    EXPECT_EQ(info.name, "Office Printer");
    EXPECT_EQ(info.model, "HP LaserJet Pro");
    EXPECT_EQ(info.hostname, "npi3f2a1b");

    // A friendly-name key beats every instance; a host name stands in when nothing else names it.
    const auto named = build_mdns_info({txt("x._raop._tcp.local", {{"fn", " Kitchen "}, {"am", "AudioAccessory5,1"}})});
    EXPECT_EQ(named.name, "Kitchen");
    EXPECT_EQ(named.model, "AudioAccessory5,1");
    const auto host_only = build_mdns_info({a("Johns-MacBook.local."), a("other.local")});
    EXPECT_EQ(host_only.name, "Johns-MacBook");
    EXPECT_TRUE(host_only.services.empty());
    // A later record only replaces the model with an earlier key of the list.
    const auto models = build_mdns_info({txt("a._ipp._tcp.local", {{"product", "(P)"}}),
        txt("b._ipp._tcp.local", {{"usb_mdl", "U"}}), txt("c._ipp._tcp.local", {{"product", "Q"}})});
    EXPECT_EQ(models.model, "U");
}

} // namespace
} // namespace vessa::mdns
