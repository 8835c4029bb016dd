// measure_connection: the ten diagnosis checks, one after the other, filling one Measurement.
// Every failure inside a check becomes that check's outcome; the measurement itself never fails.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/diagnosis/measurement.hpp"
#include "core/interception/interception_probes.hpp"
#include "core/mtu/mtu_records.hpp"
#include "core/ping/probes.hpp"

namespace vessa::state {
struct EngineState;
}

namespace vessa::diagnosis {

// Hears each check start and finish, in order.
struct DiagnosisProgress {
    std::function<void(CheckId)> started;
    std::function<void(const CheckOutcome&)> finished;
};

// The outside addresses the checks use, and how long their echoes and lookups wait. The defaults
// are public services; tests point them at their own servers.
struct DiagnosisEndpoints {
    // How long each echo of the router, internet and target series waits for its answer: past it,
    // the echo counts as lost.
    std::chrono::milliseconds echo_wait = quick_ping_timeout;
    // How long the dns check's system lookup of each name may take, from its first ask: past it,
    // the name failed.
    std::chrono::milliseconds system_lookup_limit = std::chrono::seconds(5);
    // The login check: a 204 address, a second 204 address, then a text address with its text.
    std::vector<std::string> login_urls{"http://connectivitycheck.gstatic.com/generate_204",
        "http://cp.cloudflare.com/generate_204", "http://www.msftconnecttest.com/connecttest.txt"};
    std::string login_text = "Microsoft Connect Test";
    // Names looked up by the dns check: a CDN's apex, an encyclopedia, an operating-system vendor.
    std::vector<std::string> dns_names{"cloudflare.com", "www.wikipedia.org", "www.microsoft.com"};
    // Published with IPv6 addresses: the ipv6 check's AAAA lookup.
    std::string aaaa_name = "www.cloudflare.com";
    // The CONNECT targets of the proxy check, each on port 443.
    std::vector<std::string> proxy_targets{"connectivitycheck.gstatic.com", "www.msftconnecttest.com",
        "cp.cloudflare.com"};
    // Plain-HTTP answers that never change, fetched through a working proxy to see whether it alters
    // them: a platform vendor's 204, an operating-system vendor's text, a browser vendor's and a
    // device vendor's portal checks.
    std::vector<interception::IntegrityTarget> integrity_http{
        {.body_match = interception::BodyMatch::exact, .expected_body = "", .label = "google",
            .url = "http://connectivitycheck.gstatic.com/generate_204", .expected_status = 204, .via_allowed = false},
        {.body_match = interception::BodyMatch::exact, .expected_body = "Microsoft Connect Test", .label = "microsoft",
            .url = "http://www.msftconnecttest.com/connecttest.txt", .expected_status = 200, .via_allowed = false},
        {.body_match = interception::BodyMatch::exact, .expected_body = "success\n", .label = "mozilla",
            .url = "http://detectportal.firefox.com/success.txt", .expected_status = 200, .via_allowed = true},
        {.body_match = interception::BodyMatch::contains, .expected_body = "<TITLE>Success</TITLE>", .label = "apple",
            .url = "http://captive.apple.com/hotspot-detect.html", .expected_status = 200, .via_allowed = true}};
    // TLS hosts with the authorities that really issue their certificates (lower-case fragments):
    // a search engine, a public resolver operator and an operating-system vendor.
    std::vector<interception::TlsProbeTarget> integrity_tls{
        {"www.google.com", {"google trust services", "gts"}},
        {"www.cloudflare.com", {"digicert", "cloudflare", "ssl.com", "ssl corp", "google trust services"}},
        {"www.microsoft.com", {"microsoft", "digicert"}}};
};

boost::asio::awaitable<Measurement> measure_connection(std::optional<PlatformSnapshot> snapshot,
    std::shared_ptr<state::EngineState> state, std::string target_id, DiagnosisProgress progress, bool run_speed,
    DiagnosisEndpoints endpoints = {});

// Sends "started".
void start_check(const DiagnosisProgress& progress, CheckId id);

// Sends "finished" and records the outcome: the record's checks are exactly the finished events.
void finish_check(Measurement& measurement, const DiagnosisProgress& progress, CheckOutcome outcome);

// The "vessa-nx-" name with eight lower-case hexadecimal digits.
std::string nxdomain_probe_name(std::uint32_t number);

// One don't-fragment echo of a payload size: answered, refused as too big, or lost.
using MtuEcho = std::function<mtu::MtuProbeResult(std::uint16_t payload)>;

// The path MTU by don't-fragment echoes of chosen payload sizes to an address whose 56-byte echo
// answered: 1500 when 1472 bytes pass, 576 when 548 do not, else the largest passing payload plus
// 28 found by halving. A "too big" reply settles a size at once; a lost echo is tried again, and on
// a path that has lost nothing a size that stays silent counts as too big while the 56-byte echoes
// sent right after it all answer. On a path that loses echoes that fit (`echoes_lost_before` tells
// of such a loss before the search), a silent size is tried more often, beside small echoes that
// keep measuring the loss, until its silence is longer than the loss explains; when it is not, the
// result is nothing: the MTU could not be told.
std::optional<std::uint32_t> path_mtu_from(const MtuEcho& echo, bool echoes_lost_before = false);

// The mtu check's search with `echo` (blocking): the first of 1.1.1.1, 8.8.8.8 and 9.9.9.9 whose
// 56-byte echo answers, then path_mtu_from; unavailable (no_ping) when none answers, nothing when
// the path lost too many echoes to tell.
std::optional<MtuResult> path_mtu_probe(const std::function<mtu::MtuProbeResult(Ipv4Address, std::uint16_t)>& echo);
// The same through the system's don't-fragment echo.
std::optional<MtuResult> path_mtu_probe();

// Labels each hop home, provider, beyond or vpn from its address and network.
std::vector<PathHop> segment_path(const std::vector<PathHop>& hops, bool vpn_on, bool mobile,
    const std::optional<std::uint32_t>& own_asn, const std::function<std::optional<std::uint32_t>(const IpAddress&)>& asn_of);

} // namespace vessa::diagnosis
