#include "core/lanscan/classify.hpp"

#include <gtest/gtest.h>

namespace vessa::lanscan {
namespace {

const Ipv4Address kOwn = boost::asio::ip::make_address_v4("192.168.1.100");
const Ipv4Address kGateway = boost::asio::ip::make_address_v4("192.168.1.1");
const Ipv4Address kHost = boost::asio::ip::make_address_v4("192.168.1.20");
const ScanFacts kFacts{kOwn, kGateway};

HostRecord with_model(std::string model)
{
    HostRecord record;
    record.mdns = mdns::MdnsInfo{{}, std::nullopt, std::move(model), std::nullopt};
    return record;
}

HostRecord with_services(std::vector<std::string> services)
{
    HostRecord record;
    record.mdns = mdns::MdnsInfo{std::move(services), std::nullopt, std::nullopt, std::nullopt};
    return record;
}

HostRecord with_ports(std::set<std::uint16_t> ports)
{
    HostRecord record;
    record.tcp_ms = 1.0;
    record.open_ports = std::move(ports);
    return record;
}

TEST(ClassifyTest, KindsVendorsAndModels)
{
    struct Case {
        std::string what;
        HostRecord record;
        std::string kind;
        std::optional<std::string> vendor;
    };
    HostRecord renderer;
    renderer.ssdp_seen = true;
    renderer.ssdp_types = {"urn:schemas-upnp-org:device:MediaRenderer:1"};
    HostRecord netbios_only;
    netbios_only.netbios_name = "DESKTOP-1";
    HostRecord many_services = with_services({"_a._tcp", "_b._tcp", "_c._tcp", "_d._tcp", "_e._tcp", "_f._tcp", "_g._tcp",
        "_h._tcp", "_i._tcp", "_j._tcp", "_k._tcp", "_l._tcp", "_ipp._tcp"});
    const Case cases[] = {
        {"MacBook model", with_model("MacBookPro18,3"), "computer", "Apple"},
        {"Mac with digits", with_model("Mac14,2"), "computer", "Apple"},
        {"Samsung phone model", with_model("SM-G991B"), "phone", std::nullopt},
        {"HP printer model", with_model("HP LaserJet Pro"), "printer", "HP"},
        {"AirPlay speaker only", with_services({"_raop._tcp"}), "speaker", std::nullopt},
        {"AirPlay and companion link", with_services({"_raop._tcp", "_companion-link._tcp"}), "phone", std::nullopt},
        {"companion link and SMB", with_services({"_companion-link._tcp", "_smb._tcp"}), "computer", std::nullopt},
        {"SMB and port 5000", [] { auto r = with_services({"_smb._tcp"}); r.open_ports = {5000}; return r; }(), "nas", std::nullopt},
        {"SMB ports", with_ports({139, 445}), "computer", std::nullopt},
        {"phone sync port", with_ports({62078}), "phone", std::nullopt},
        {"raw printing port", with_ports({9100}), "printer", std::nullopt},
        {"RTSP port", with_ports({554}), "camera", std::nullopt},
        {"cast port", with_ports({8009}), "tv", std::nullopt},
        {"nothing at all", with_ports({}), "unknown", std::nullopt},
        {"media renderer over SSDP", renderer, "tv", std::nullopt},
        {"NetBIOS name only", netbios_only, "computer", std::nullopt},
        {"a thirteenth service still counts", many_services, "printer", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto device = classify_device(kFacts, kHost, c.record);
        EXPECT_EQ(device.kind, c.kind) << c.what;
        EXPECT_EQ(device.vendor, c.vendor) << c.what;
    }
    EXPECT_EQ(classify_device(kFacts, kHost, many_services).services.size(), 12u);
}

TEST(ClassifyTest, TheGatewayIsTheRouterWhateverElseItSays)
{
    const auto device = classify_device(kFacts, kGateway, with_services({"_airplay._tcp"}));
    EXPECT_EQ(device.kind, "router");
    EXPECT_TRUE(device.isGateway);
    EXPECT_FALSE(device.isSelf);
    HostRecord gateway_description;
    gateway_description.description = upnp::DeviceDescription{"urn:schemas-upnp-org:device:InternetGatewayDevice:1",
        "Lab Router", "LabCo", "LR-1", std::nullopt, std::nullopt, {}};
    const auto described = classify_device(ScanFacts{kOwn, std::nullopt}, kHost, gateway_description);
    EXPECT_EQ(described.kind, "router");
    EXPECT_EQ(described.name, "Lab Router");
    EXPECT_EQ(described.nameSource, "ssdp");
    EXPECT_EQ(described.vendor, "LabCo");
    EXPECT_EQ(described.model, "LR-1");
}

TEST(ClassifyTest, NamesComeInTheirOrderAndReverseNamesLoseHomeSuffixes)
{
    HostRecord record;
    record.rdns_name = "printer.lan.";
    record.icmp_ms = 3.04;
    record.tcp_ms = 2.96;
    auto device = classify_device(kFacts, kHost, record);
    EXPECT_EQ(device.name, "printer");
    EXPECT_EQ(device.nameSource, "rdns");
    EXPECT_EQ(device.ms, 3.0);
    record.rdns_name = ".lan";
    EXPECT_EQ(classify_device(kFacts, kHost, record).name, ".lan");
    record.netbios_name = "OFFICE-PC";
    record.workgroup = "WORKGROUP";
    device = classify_device(kFacts, kHost, record);
    EXPECT_EQ(device.name, "OFFICE-PC");
    EXPECT_EQ(device.nameSource, "netbios");
    EXPECT_EQ(device.workgroup, "WORKGROUP");
    record.mdns = mdns::MdnsInfo{{"_companion-link._tcp"}, "Anna's iPhone", std::nullopt, std::nullopt};
    device = classify_device(kFacts, kHost, record);
    EXPECT_EQ(device.name, "Anna's iPhone");
    EXPECT_EQ(device.nameSource, "mdns");
    EXPECT_EQ(device.kind, "phone");
    EXPECT_EQ(device.services, std::vector<std::string>({"companion-link"}));
    EXPECT_EQ(clean_rdns_name(" nas.FRITZ.BOX. "), "nas");
    EXPECT_EQ(clean_rdns_name("host.example.com"), "host.example.com");
    EXPECT_EQ(word_tokens("SM-G991B, é galaxy"), std::vector<std::string>({"SM", "G991B", "galaxy"}));
}

TEST(ClassifyTest, DeviceMessagesKeepTheirKeyOrderAndNulls)
{
    const auto message = classify_device(kFacts, kOwn, HostRecord{}).to_message();
    EXPECT_EQ(message.dump(),
        R"({"event":"device","ip":"192.168.1.100","name":null,"nameSource":null,"kind":"unknown","vendor":null,)"
        R"("model":null,"workgroup":null,"ports":[],"services":[],"ms":null,"isSelf":true,"isGateway":false})");
}

} // namespace
} // namespace vessa::lanscan
