// A censored network in the lab, with known truth for each site: a system resolver that lies or
// says nothing for some names, JSON DNS-over-HTTPS endpoints on 1.1.1.1 and 8.8.8.8 that tell the
// truth, a middlebox that resets on a server name, a black hole, bad certificates, block pages, a
// bot check, plain refusals, and healthy and slow sites. The site-check lab tests and the
// benchmark share it.
#pragma once

#include <string>
#include <vector>

#include "core/censorship/site_report.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/servers/scripted_http_server.hpp"
#include "tests/lab/topology.hpp"

namespace vessa::lab {

struct CensoredSite {
    std::string name;
    std::string kind;          // what the lab does to it, for reports
    std::string system_answer; // the system resolver's address; empty: the name does not exist there
    std::string doh_answer;    // DNS over HTTPS's address; empty: status 3
    censorship::SiteVerdict truth;
};

const std::vector<CensoredSite>& censored_sites();

// The home topology with the black hole's rule on the internet's router.
Topology censored_topology();

// The system resolver's zone (for a FakeDnsServer on 192.168.1.1): every site with a system
// answer, and the DNS-over-HTTPS endpoints' names.
std::vector<std::string> censored_zone();

// The JSON DNS-over-HTTPS answer to a request head, from the table by the query's "name".
ScriptedReply censored_doh_answer(const std::string& head);

// The web servers of the sites, the middlebox and (`with_doh`) the DNS-over-HTTPS endpoints.
void start_censored_sites(LabNetwork& network, bool with_doh);

} // namespace vessa::lab
