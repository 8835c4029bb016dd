// dnsdist, a DNS proxy no one here wrote, as the lab's real DNS-over-TLS (853) and DNS-over-HTTPS
// (443, HTTP/2, /dns-query) server in front of a plain lab resolver.
#pragma once

#include "tests/lab/lab_network.hpp"

#include <string>

namespace vessa::lab {

// Starts dnsdist in `node` listening on `address` for TLS and HTTPS with `credentials`, sending
// every question to `backend` (an address with a plain resolver on port 53). Returns once the
// process is started; the caller waits for it to answer.
LabProcess& start_dnsdist(LabNetwork& lab, std::string_view node, const std::string& address,
    const std::string& backend, const ServerCredentials& credentials);

} // namespace vessa::lab
