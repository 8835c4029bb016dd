// The site check's accuracy and speed in the lab's censored network (tests/lab/censored_sites):
//   - every scripted blocking kind checked alone, one after the other: a counter per kind that is 1
//     when our verdict is the lab's truth, the verdicts that were wrong listed on stderr, the time
//     of the healthy site's check (median of 10) beside curl's fetch of the same page (the peer:
//     curl does one DNS lookup, TCP, TLS and the GET; the check also asks DNS over HTTPS and
//     opens a second connection for the fetch), and the slowest blocked site's check;
//   - the built-in connectivity run (country IR) on a healthy lab where every control site answers.
// Needs root and an isolated namespace.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "core/censorship/connectivity.hpp"
#include "core/censorship/control_sites.hpp"
#include "core/censorship/site_check.hpp"
#include "core/runtime/runtime.hpp"
#include "tests/lab/censored_sites.hpp"
#include "tests/lab/isolation_guard.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/servers/fake_dns_server.hpp"
#include "tests/lab/servers/scripted_http_server.hpp"

namespace {

using namespace std::chrono_literals;
using vessa::censorship::SiteReport;

double median_of(std::vector<double> values)
{
    if (values.empty()) {
        return -1;
    }
    std::ranges::sort(values);
    return values[values.size() / 2];
}

std::vector<vessa::resolvers::DnsServer> router_resolver()
{
    return {{"This device's DNS", *vessa::parse_ip("192.168.1.1"), vessa::resolvers::DnsServerKind::system}};
}

SiteReport check_in(vessa::lab::LabNetwork& lab, const std::string& site)
{
    return lab.run_in_with_mounts("client", [&] {
        vessa::Runtime runtime(vessa::RuntimeOptions{.io_threads = 2, .blocking_threads = 64});
        return runtime.block_on(vessa::censorship::run_site_check(site, router_resolver()));
    });
}

void BM_SiteCheckScriptedKinds(benchmark::State& state)
{
    try {
        vessa::lab::require_isolated_namespace();
        vessa::lab::LabNetwork lab(vessa::lab::censored_topology());
        lab.start_server<vessa::lab::FakeDnsServer>("router", "192.168.1.1", vessa::lab::censored_zone());
        vessa::lab::start_censored_sites(lab, true);
        for (auto _ : state) {
            int right = 0;
            double worst_blocked_ms = 0;
            for (const auto& site : vessa::lab::censored_sites()) {
                const auto report = check_in(lab, site.name);
                const bool correct = report.verdict == site.truth;
                right += correct ? 1 : 0;
                state.counters["right_" + site.name.substr(0, site.name.find('.'))] = correct ? 1 : 0;
                std::cerr << site.kind << " -> " << vessa::censorship::site_verdict_text(report.verdict) << " ("
                          << report.ms << " ms)" << (correct ? "" : "  WRONG") << "\n";
                if (site.truth != vessa::censorship::SiteVerdict::ok) {
                    worst_blocked_ms = std::max(worst_blocked_ms, static_cast<double>(report.ms));
                }
            }
            std::vector<double> ours;
            std::vector<double> curl;
            for (int run = 0; run < 10; ++run) {
                ours.push_back(check_in(lab, "healthy.example").ms);
                const auto fetched = lab.run_program("client", {"curl", "-s", "-o", "/dev/null", "--noproxy", "*",
                    "--cacert", lab.trust().ca_certificate().string(), "-w", "%{time_total}", "https://healthy.example/"});
                double seconds = -1;
                if (std::sscanf(fetched.output.c_str(), "%lf", &seconds) == 1) {
                    curl.push_back(seconds * 1000);
                }
            }
            state.counters["kinds_right"] = right;
            state.counters["kinds"] = static_cast<double>(vessa::lab::censored_sites().size());
            state.counters["healthy_check_ms"] = median_of(ours);
            state.counters["curl_healthy_fetch_ms"] = median_of(curl);
            state.counters["worst_blocked_check_ms"] = worst_blocked_ms;
        }
    } catch (const std::exception& failure) {
        state.SkipWithError(failure.what());
    }
}
BENCHMARK(BM_SiteCheckScriptedKinds)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_BuiltInConnectivityOnAHealthyLab(benchmark::State& state)
{
    try {
        vessa::lab::require_isolated_namespace();
        vessa::lab::LabNetwork lab(vessa::lab::home_topology());
        const auto controls = vessa::censorship::control_sites("IR");
        std::vector<std::string> zone;
        std::vector<std::string> names = {"1.1.1.1"};
        for (const auto& list : {controls.domestic, controls.international}) {
            for (const auto& site : list) {
                if (!vessa::parse_ip(site)) {
                    zone.push_back(site + ". 300 IN A 203.0.113.10");
                    names.push_back(site);
                }
            }
        }
        lab.start_server<vessa::lab::FakeDnsServer>("router", "192.168.1.1", zone);
        const auto page = vessa::lab::http_reply(200, {{"Content-Length", "5"}}, "hello");
        lab.start_server<vessa::lab::ScriptedHttpServer>("docs", "203.0.113.10", 443,
            std::map<std::string, vessa::lab::ScriptedReply>{{"/", page}},
            vessa::lab::TlsServerOptions{lab.trust().issue(names)});
        lab.start_server<vessa::lab::ScriptedHttpServer>("cloudflare", "1.1.1.1", 443,
            std::map<std::string, vessa::lab::ScriptedReply>{{"/", page}},
            vessa::lab::TlsServerOptions{lab.trust().issue({"1.1.1.1"})});
        for (auto _ : state) {
            const auto started = std::chrono::steady_clock::now();
            const auto assessment = lab.run_in_with_mounts("client", [&] {
                vessa::Runtime runtime(vessa::RuntimeOptions{.io_threads = 2, .blocking_threads = 64});
                return runtime.block_on(vessa::censorship::assess_connectivity("IR", router_resolver(), std::nullopt));
            });
            const auto took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started);
            state.counters["run_ms"] = took.count();
            state.counters["domestic_reached"] = static_cast<double>(assessment.domestic_reached);
            state.counters["international_reached"] = static_cast<double>(assessment.international_reached);
            state.counters["scope_full"] = assessment.scope == vessa::censorship::ReachScope::full ? 1 : 0;
        }
    } catch (const std::exception& failure) {
        state.SkipWithError(failure.what());
    }
}
BENCHMARK(BM_BuiltInConnectivityOnAHealthyLab)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
