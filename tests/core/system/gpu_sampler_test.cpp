// The GPU sampler against small sysfs and /proc fixture trees, with a substituted clock.
#include "core/system/gpu_sampler.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"

namespace vessa::system {
namespace {

using namespace std::chrono_literals;

TEST(GpuSamplerTest, FdinfoOfADrmClientGivesEnginesAndMemory)
{
    const auto client = parse_drm_fdinfo(
        "pos:\t0\nflags:\t02100002\ndrm-driver:\ti915\ndrm-pdev:\t0000:00:02.0\ndrm-client-id:\t7\n"
        "drm-engine-render:\t123456789 ns\ndrm-engine-video:\t5 ns\ndrm-engine-capacity-video:\t2\n"
        "drm-engine-copy:\tgarbage ns\ndrm-total-vram:\t2048 KiB\ndrm-memory-vram:\t9 MiB\n");
    ASSERT_TRUE(client);
    EXPECT_EQ(client->id, "0000:00:02.0/7");
    EXPECT_EQ(client->engine_ns, (std::map<std::string, std::uint64_t>{{"render", 123456789}, {"video", 5}}));
    EXPECT_EQ(client->vram_bytes, 2048U * 1024) << "the first of the two equal memory keys counts";

    EXPECT_EQ(parse_drm_fdinfo("pos: 0\nflags: 02\nmnt_id: 15\n"), std::nullopt) << "not a DRM descriptor";
    EXPECT_EQ(parse_drm_fdinfo(""), std::nullopt);
    EXPECT_EQ(parse_drm_fdinfo("drm-client-id: 3\ndrm-memory-vram: 1 PiB\n")->vram_bytes, std::nullopt);
}

class GpuSamplerTreeTest : public ::testing::Test {
protected:
    void write(const std::filesystem::path& relative, const std::string& text)
    {
        const auto path = root_.path() / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }

    // A descriptor of `pid` open on the render node, with its fdinfo text.
    void drm_descriptor(int pid, int fd, const std::string& fdinfo)
    {
        const auto proc = root_.path() / "proc" / std::to_string(pid);
        std::filesystem::create_directories(proc / "fd");
        std::error_code ignored;
        std::filesystem::remove(proc / "fd" / std::to_string(fd), ignored);
        std::filesystem::create_symlink("/dev/dri/renderD128", proc / "fd" / std::to_string(fd));
        write("proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(fd), fdinfo);
    }

    GpuSampler sampler() { return GpuSampler(root_.path() / "sys", root_.path() / "proc", [this] { return now_; }); }

    test::TempDir root_;
    Instant now_ = MonotonicClock::now();
};

TEST_F(GpuSamplerTreeTest, NoDrmDeviceMeansNoFigures)
{
    write("proc/1/fdinfo/0", "pos: 0\n");
    auto gpu = sampler();
    EXPECT_EQ(gpu.sample(), std::nullopt);
    EXPECT_EQ(gpu.sample(), std::nullopt);
}

TEST_F(GpuSamplerTreeTest, SysfsBusyPercentAndVramAreReadDirectly)
{
    write("sys/class/drm/card0/device/gpu_busy_percent", "37\n");
    write("sys/class/drm/card0/device/mem_info_vram_used", "1073741824\n");
    write("sys/class/drm/card0-DP-1/status", "connected\n");
    write("sys/class/drm/card1/device/gpu_busy_percent", "12\n");
    auto gpu = sampler();
    EXPECT_EQ(gpu.sample(), (state::GpuSnapshot{37.0f, 1073741824}));

    write("sys/class/drm/card0/device/gpu_busy_percent", "lots\n");
    write("sys/class/drm/card1/device/gpu_busy_percent", "250\n");
    EXPECT_EQ(gpu.sample(), std::nullopt) << "garbage gives no figure rather than a wrong one";
}

TEST_F(GpuSamplerTreeTest, FdinfoCountersGiveTheBusiestEngineBetweenSamples)
{
    write("sys/class/drm/card0/dev", "226:0\n");
    const auto client = [](std::uint64_t render_ns, std::uint64_t video_ns) {
        return "drm-pdev: 0000:00:02.0\ndrm-client-id: 7\ndrm-engine-render: " + std::to_string(render_ns)
            + " ns\ndrm-engine-video: " + std::to_string(video_ns) + " ns\ndrm-memory-vram: 1024 KiB\n";
    };
    drm_descriptor(100, 5, client(1'000'000'000, 0));
    drm_descriptor(100, 6, client(1'000'000'000, 0));  // the same client twice: counted once
    drm_descriptor(200, 3, "drm-pdev: 0000:00:02.0\ndrm-client-id: 9\ndrm-engine-render: 0 ns\n");
    write("proc/300/fdinfo/1", "pos: 0\n");
    auto gpu = sampler();
    EXPECT_EQ(gpu.sample(), std::nullopt) << "the first reading only sets the baseline";

    now_ += 2s;
    drm_descriptor(100, 5, client(1'500'000'000, 200'000'000));
    drm_descriptor(100, 6, client(1'500'000'000, 200'000'000));
    drm_descriptor(200, 3, "drm-pdev: 0000:00:02.0\ndrm-client-id: 9\ndrm-engine-render: 300000000 ns\n");
    EXPECT_EQ(gpu.sample(), (state::GpuSnapshot{40.0f, 1024 * 1024})) << "render: 0.8 s busy in 2 s";

    now_ += 1s;
    std::filesystem::remove_all(root_.path() / "proc" / "100");
    EXPECT_EQ(gpu.sample(), (state::GpuSnapshot{0.0f, 0})) << "a device without clients is idle";

    now_ += 1s;
    drm_descriptor(200, 3, "drm-pdev: 0000:00:02.0\ndrm-client-id: 9\ndrm-engine-render: 100 ns\n");
    EXPECT_EQ(gpu.sample(), (state::GpuSnapshot{0.0f, 0})) << "a counter that went back counts from its new value";
}

} // namespace
} // namespace vessa::system
