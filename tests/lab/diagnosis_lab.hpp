// The connection diagnosis run against faults the lab sets up: the servers a diagnosis needs in
// the home topology, one whole run with its progress events and times, and the fault scenarios with
// the verdict and leading finding a user should get from each. Shared by the lab tests and the
// diagnosis benchmark, so both judge the same networks.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"
#include "core/diagnosis/catalogue.hpp"
#include "core/diagnosis/measurement.hpp"
#include "core/diagnosis/rules.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/servers/scripted_http_server.hpp"
#include "tests/lab/topology.hpp"

namespace vessa::lab {

struct DiagnosisScenario {
    std::string name;                                // "router down"
    std::function<void(Topology&)> topology;         // changes to home_topology() before it is built
    std::chrono::seconds clock_offset{0};            // of the Date the check addresses send
    std::optional<ScriptedReply> login_reply;        // what every check address answers
    bool system_dns = true;                          // the router's resolver answers
    bool speed = false;                              // run the speed check
    bool flush_client_address = false;
    std::function<void(LabNetwork&)> setup;          // more servers or shaping, once the lab runs
    std::optional<std::string> https_proxy;          // the environment's proxy during the run
    std::string nxdomain_answer;                     // the router's resolver's answer to missing names
    std::vector<std::string> unanswered_names;       // the router's resolver never answers these
    std::vector<std::string> first_query_lost;       // it loses the first query of each type for these
    double router_dns_loss = 0.0;                    // the share of UDP queries it loses
    std::uint64_t router_dns_loss_seed = 0;          // of those random draws
    std::set<std::string> router_dns_loss_names;     // the names it loses them for; every name when empty
    std::uint64_t speed_bytes = 2'000'000;
    bool rogue_certificates = false;                 // the control sites show certificates no one trusts
    // The reach check's control sites: names of the lab's one site at home and its one abroad.
    std::vector<std::string> domestic_sites{"home.example"};
    std::vector<std::string> international_sites{"world.example"};

    // What the user should be told: the verdict, and the first finding of the sorted list when the
    // verdict comes from an urgent one. A scenario that is no fault of the connection expects
    // "all good" with `marker` among the findings instead.
    diagnosis::VerdictKindId verdict = diagnosis::VerdictKindId::all_good;
    std::optional<diagnosis::FindingKindId> leading;
    std::optional<diagnosis::FindingKindId> marker;
};

struct DiagnosisRun {
    diagnosis::Measurement measurement;
    diagnosis::Evaluation evaluation;
    std::vector<json::Json> events;
    std::vector<double> event_seconds; // since the run began, per event
    json::Json report;
    double seconds = 0;                // the measurement, from its start to its last event
};

// The scenarios, healthy first.
const std::vector<DiagnosisScenario>& diagnosis_scenarios();
// The scenario of that name; throws LabError for an unknown one.
const DiagnosisScenario& diagnosis_scenario(std::string_view name);

// The scenario's lab with the servers a diagnosis needs, ready for a client to diagnose from. The
// scenario's proxy is not part of it: that is the client's environment.
std::unique_ptr<LabNetwork> diagnosis_lab(const DiagnosisScenario& scenario);

// Builds the scenario's lab and runs one whole diagnosis from the client, scored with the default
// thresholds as `run_diagnostics` scores it.
DiagnosisRun run_diagnosis(const DiagnosisScenario& scenario);

// Builds the scenario's lab once and runs `runs` whole diagnoses from its client, `at_once` at a
// time, each with an engine of its own: how often a scenario whose faults strike at random gets
// each verdict is only seen over many runs, which one after the other would take too long.
std::vector<DiagnosisRun> run_diagnoses(const DiagnosisScenario& scenario, std::uint32_t runs, std::uint32_t at_once);

// The lab's links are veth pairs that the kernel forwards in deferred work, which a crowded machine
// runs late, so the echoes to the router or the internet may vary enough for that series to read
// unstable: a warning with no echo lost. Such a finding takes the verdict, and an unsteady router
// also hides the line's own fault. So the measurement is judged again with each such series
// steadied (its fastest echo as its time, no jitter). A series that lost echoes, or read unstable
// as a problem, is judged as it was measured. Returns `evaluation` when nothing was steadied.
diagnosis::Evaluation judged_without_load_variance(const diagnosis::Measurement& measurement,
    const diagnosis::Evaluation& evaluation);

// "router down: 12.3 s (link 0.00, router 9.12, …)": the run's time and each check's share.
std::string diagnosis_times(std::string_view name, const DiagnosisRun& run);

} // namespace vessa::lab
