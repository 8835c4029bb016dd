// A lab with the maker's services: the names the test build compiles in (vessa.lab.test for the
// product's site, tavrin.lab.test for the maker's site) resolve through the client's resolver to
// one FakeMakerService on the docs host.
#pragma once

#include <optional>
#include <string>

#include "tests/lab/lab_network.hpp"
#include "tests/lab/lab_test.hpp"
#include "tests/lab/servers/fake_dns_server.hpp"
#include "tests/lab/servers/fake_maker_service.hpp"
#include "tests/support/trust_anchors_parsed.hpp"

namespace vessa::lab {

inline constexpr const char* kLabProductOrigin = "https://vessa.lab.test";
inline constexpr const char* kLabMakerOrigin = "https://tavrin.lab.test";

class MakerServiceLabTest : public LabTest {
protected:
    void SetUp() override
    {
        LabTest::SetUp();
        test::parse_trust_anchors_now();
        lab.emplace();
        lab->start_server<FakeDnsServer>("router", "192.168.1.1",
            std::vector<std::string>{"vessa.lab.test. 300 IN A 203.0.113.50", "tavrin.lab.test. 300 IN A 203.0.113.50",
                                     "down.lab.test. 300 IN A 203.0.113.51"});
        service = &lab->start_server<FakeMakerService>("docs",
            lab->trust().issue({"vessa.lab.test", "tavrin.lab.test", "down.lab.test"}), "203.0.113.50");
    }

    // Runs `fn` on the lab's client, with its resolver and trust store.
    template <class F>
    auto on_client(F&& fn)
    {
        return lab->run_in_with_mounts("client", std::forward<F>(fn));
    }

    std::optional<LabNetwork> lab;
    FakeMakerService* service = nullptr;
};

} // namespace vessa::lab
