// One named network namespace, as `ip netns add NAME` makes it (/run/netns/NAME), with its
// resolver files in /etc/netns/NAME/. Deleted, with every link inside it, when the value goes away.
#pragma once

#include "tests/lab/namespace_entry.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vessa::lab {

class NetworkNamespace {
public:
    explicit NetworkNamespace(std::string name);
    ~NetworkNamespace();
    NetworkNamespace(const NetworkNamespace&) = delete;
    NetworkNamespace& operator=(const NetworkNamespace&) = delete;

    const std::string& name() const { return name_; }
    int fd() const { return fd_; }

    // Writes /etc/netns/NAME/<file_name>; programs run in the namespace see it as /etc/<file_name>.
    void write_etc_file(std::string_view file_name, std::string_view content);
    // The bind mounts that put this namespace's /etc/netns files over /etc.
    std::vector<BindMount> etc_mounts() const;
    // Writes sysctls of this namespace in order, e.g. {"net/ipv4/icmp_ratelimit", "0"}.
    void set_sysctls(const std::vector<std::pair<std::string, std::string>>& settings) const;

private:
    std::string name_;
    std::filesystem::path mount_path_;
    std::filesystem::path etc_path_;
    int fd_ = -1;
};

} // namespace vessa::lab
