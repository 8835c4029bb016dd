// The speed test's download and upload on a provider line shaped with a token bucket (50 and
// 200 Mbit/s each way), next to curl moving the same bytes to the same lab service over HTTPS.
// Figures: each tool's rate as a share of the shaped rate, and the body bytes our download read
// from a file host that ignores the byte range (never more than asked).
// Needs root and an isolated namespace (scripts/bench.sh).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>

#include "core/speedtest/speed_test.hpp"
#include "tests/lab/isolation_guard.hpp"
#include "tests/lab/lab_network.hpp"
#include "tests/lab/link_shaper.hpp"
#include "tests/lab/servers/fake_dns_server.hpp"
#include "tests/lab/servers/fake_speed_server.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t kDownloadBytes = 25'000'000;
constexpr std::uint64_t kUploadBytes = 8'000'000;

double curl_rate(vessa::lab::LabNetwork& lab, const std::vector<std::string>& argv)
{
    const auto result = lab.run_program("client", argv, {.timeout = 60s});
    return std::strtod(result.output.c_str(), nullptr) * 8.0 / 1'000'000.0; // bytes per second to Mbps
}

void BM_SpeedTestOnShapedLine(benchmark::State& state)
{
    const double shaped = static_cast<double>(state.range(0));
    try {
        vessa::lab::require_isolated_namespace();
        vessa::lab::LabNetwork lab;
        lab.start_server<vessa::lab::FakeDnsServer>("router", "192.168.1.1",
            std::vector<std::string>{"speed.cloudflare.com. 300 IN A 203.0.113.20", "speed.hetzner.de. 300 IN A 203.0.113.30"});
        lab.start_server<vessa::lab::FakeSpeedServer>("docs", lab.trust().issue({"speed.cloudflare.com"}), "203.0.113.20");
        lab.start_server<vessa::lab::FakeSpeedServer>("docs", lab.trust().issue({"speed.hetzner.de"}), "203.0.113.30",
                                                      vessa::lab::SpeedServerSettings{.ignore_range = true});
        vessa::lab::shape_egress(lab, "isp1", "lan0", shaped);
        vessa::lab::shape_egress(lab, "modem", "wan0", shaped);
        vessa::test::TempDir folder;
        const auto payload = folder.path() / "upload.bin";
        std::ofstream(payload, std::ios::binary) << std::string(kUploadBytes, 'v');

        const std::string down = "https://speed.cloudflare.com/__down?bytes=" + std::to_string(kDownloadBytes);
        for (auto _ : state) {
            const auto ours = lab.run_in_with_mounts("client", [&] {
                const vessa::speedtest::SpeedLimits limits;
                auto download = vessa::speedtest::timed_download(down, std::nullopt, kDownloadBytes, limits);
                auto upload = vessa::speedtest::timed_upload("https://speed.cloudflare.com/__up", kUploadBytes, limits);
                auto ignored = vessa::speedtest::timed_download("https://speed.hetzner.de/1GB.bin",
                    vessa::speedtest::range_for(kDownloadBytes), kDownloadBytes, limits);
                return std::tuple{download, upload, ignored};
            });
            const double curl_down = curl_rate(lab, {"curl", "-s", "-o", "/dev/null", "-w", "%{speed_download}", down});
            const double curl_up = curl_rate(lab, {"curl", "-s", "-o", "/dev/null", "-H", "Expect:", "-H",
                "Content-Type: application/octet-stream", "--data-binary", "@" + payload.string(), "-w", "%{speed_upload}",
                "https://speed.cloudflare.com/__up"});
            const auto& [download, upload, ignored] = ours;
            if (!download || !upload || !ignored) {
                state.SkipWithError("a transfer of ours failed");
                return;
            }
            state.counters["ours_down_pct"] = download->mbps / shaped * 100.0;
            state.counters["curl_down_pct"] = curl_down / shaped * 100.0;
            state.counters["ours_up_pct"] = *upload / shaped * 100.0;
            state.counters["curl_up_pct"] = curl_up / shaped * 100.0;
            state.counters["range_ignored_bytes_read"] = static_cast<double>(ignored->bytes);
            state.counters["bytes_asked"] = static_cast<double>(kDownloadBytes);
        }
    } catch (const std::exception& failure) {
        state.SkipWithError(failure.what());
    }
}
BENCHMARK(BM_SpeedTestOnShapedLine)->ArgName("mbit")->Arg(50)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
