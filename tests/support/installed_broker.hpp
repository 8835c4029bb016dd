// The ICMP helper built beside the program, installed as the process's broker for as long as the
// object lives: echoes the process may not send itself then go through it, as in the program.
// Tests run as root, so the helper gets its capability from root's start of it, as a granted
// copy gets it from its file.
#pragma once

#include <memory>

#include "platform/icmp/icmp_broker.hpp"
#include "tests/support/running_vessa.hpp"

namespace vessa::test {

inline std::filesystem::path built_icmp_helper()
{
    return vessa_program_path().parent_path() / platform::icmp_helper_name;
}

class InstalledBroker {
public:
    explicit InstalledBroker(const std::filesystem::path& helper = built_icmp_helper())
        : broker_(std::make_shared<platform::IcmpBroker>(helper))
    {
        platform::install_icmp_broker(broker_);
    }
    ~InstalledBroker() { platform::install_icmp_broker(nullptr); }
    InstalledBroker(const InstalledBroker&) = delete;
    InstalledBroker& operator=(const InstalledBroker&) = delete;

    platform::IcmpBroker& broker() { return *broker_; }

private:
    std::shared_ptr<platform::IcmpBroker> broker_;
};

} // namespace vessa::test
