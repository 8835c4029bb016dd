// The system's DNS configuration on Linux: the name servers of /etc/resolv.conf, and, when that
// file points at systemd-resolved's local stub (127.0.0.53 or 127.0.0.54), the upstream servers
// the stub forwards to, from the list resolved keeps in /run/systemd/resolve/resolv.conf.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/ip_address.hpp"

namespace vessa::platform {

// The name servers of a resolv.conf text in file order, as the C library reads them: lines that
// start with "nameserver", a blank and an address; anything after the address is ignored, and so
// are lines that do not parse. IPv6 addresses may carry a zone ("fe80::1%eth0").
std::vector<IpAddress> parse_resolv_conf(std::string_view text);

// Whether an address is systemd-resolved's local stub.
bool is_resolved_stub(const IpAddress& address);

struct ResolverConfigFiles {
    std::filesystem::path resolv_conf = "/etc/resolv.conf";
    std::filesystem::path resolved_upstream = "/run/systemd/resolve/resolv.conf";
};

// The configured name servers, each stub entry replaced by resolved's upstream servers (when that
// list can be read and is not empty). Fails with a text when resolv.conf cannot be read.
std::expected<std::vector<IpAddress>, std::string> read_system_name_servers(const ResolverConfigFiles& files = {});

} // namespace vessa::platform
