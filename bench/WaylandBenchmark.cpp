// Capture speed on a private headless sway (1920 x 1080), side by side in
// one run: the desktop through screen-copy against a memcpy of the same
// bytes plus one bare round trip to the compositor, against grim's whole
// process and against the desktop portal's round trip; and 100 region
// captures against 100 bare round trips. Prints the ratios after the table.

#include "ChildProcess.h"
#include "PortalChain.h"
#include "SwaySession.h"

#include <tessagrab/Capturer.h>

#include <benchmark/benchmark.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using tessagrab::Capturer;
using tessagrab::Rect;
using tessagrab::testing::ChildProcess;

constexpr int screenWidth = 1920;
constexpr int screenHeight = 1080;
constexpr int regionWidth = 200;
constexpr int regionHeight = 250;
constexpr int regionCaptures = 100;

struct Setup {
    tessagrab::testing::SwaySession* session = nullptr;
    std::optional<Capturer> capturer;
    std::optional<Capturer> portal;
    wl_display* display = nullptr;  // for the bare round trips
    std::vector<std::uint32_t> frame;
};
Setup* setup = nullptr;

void DesktopMemcpy(benchmark::State& state)
{
    std::vector<std::uint32_t> target(setup->frame.size());
    for (auto _ : state) {
        std::memcpy(target.data(), setup->frame.data(), setup->frame.size() * 4);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}

void DesktopMemcpyAndRoundTrip(benchmark::State& state)
{
    std::vector<std::uint32_t> target(setup->frame.size());
    for (auto _ : state) {
        wl_display_roundtrip(setup->display);
        std::memcpy(target.data(), setup->frame.data(), setup->frame.size() * 4);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}

// The compositor's own turn for a copy: it hands out a frame only when it
// draws one, so one pixel costs about what its refresh and drawing cost.
void OnePixelCopyAndMemcpy(benchmark::State& state)
{
    std::vector<std::uint32_t> target(setup->frame.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(setup->capturer->desktop({.region = Rect{0, 0, 1, 1}}));
        std::memcpy(target.data(), setup->frame.data(), setup->frame.size() * 4);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}

void DesktopCapture(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(setup->capturer->desktop());
}

void DesktopGrim(benchmark::State& state)
{
    // grim at its cheapest: uncompressed, to a pipe that is thrown away.
    for (auto _ : state)
        benchmark::DoNotOptimize(
            ChildProcess::run({"grim", "-t", "ppm", "-"}, {.environment = setup->session->environment()}));
}

void DesktopPortal(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(setup->portal->desktop());
}

void RoundTrips(benchmark::State& state)
{
    for (auto _ : state)
        for (int i = 0; i < regionCaptures; ++i)
            wl_display_roundtrip(setup->display);
}

void RegionCaptures(benchmark::State& state)
{
    for (auto _ : state)
        for (int i = 0; i < regionCaptures; ++i)
            benchmark::DoNotOptimize(
                setup->capturer->desktop({.region = Rect{100 + 2 * i, 50 + 2 * i, regionWidth, regionHeight}}));
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "mean")
                milliseconds[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> milliseconds;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // The refresh rate bounds how soon the compositor copies a frame; a
    // headless output may have any. TESSAGRAB_BENCH_REFRESH sets it (Hz).
    const char* refresh = std::getenv("TESSAGRAB_BENCH_REFRESH");
    std::vector<std::string> config;
    if (refresh && *refresh)
        config.push_back("output HEADLESS-1 mode --custom " + std::to_string(screenWidth) + "x"
                         + std::to_string(screenHeight) + "@" + refresh + "Hz");
    tessagrab::testing::SwaySession session({.width = screenWidth, .height = screenHeight, .config = config});
    const std::string outputs = session.message({"-t", "get_outputs", "-p"});
    const auto mode = outputs.find("Current mode:");
    std::printf("headless sway, %s\n", outputs.substr(mode, outputs.find('\n', mode) - mode).c_str());
    session.exportEnvironment();
    // Something on the screen besides the background.
    ChildProcess foot({"foot", "-o", "colors.background=ff00ff", "ls", "-lR", "/usr/share/doc"},
                      {.environment = session.environment()});
    tessagrab::testing::PortalChain portal(session);
    portal.exportBus();

    Setup state;
    setup = &state;
    state.session = &session;
    setenv("TESSAGRAB_BACKEND", "wayland", 1);
    state.capturer.emplace(Capturer::open());
    setenv("TESSAGRAB_BACKEND", "portal", 1);
    state.portal.emplace(Capturer::open());
    state.display = wl_display_connect(nullptr);
    const tessagrab::Picture picture = state.capturer->desktop();
    state.frame.assign(picture.pixels(), picture.pixels() + static_cast<std::size_t>(picture.width()) * picture.height());

    const auto unit = benchmark::kMillisecond;
    // Each row's iterations are set by the time that passes: most of a
    // capture's is the compositor's, not this process's processor time.
    benchmark::RegisterBenchmark("desktop/memcpy", DesktopMemcpy)->Unit(unit)->UseRealTime();
    benchmark::RegisterBenchmark("desktop/memcpy + round trip", DesktopMemcpyAndRoundTrip)->Unit(unit)->UseRealTime();
    benchmark::RegisterBenchmark("desktop/memcpy + 1-pixel screen-copy", OnePixelCopyAndMemcpy)->Unit(unit)->UseRealTime();
    benchmark::RegisterBenchmark("desktop/Capturer::desktop", DesktopCapture)->Unit(unit)->UseRealTime();
    benchmark::RegisterBenchmark("desktop/grim process", DesktopGrim)->Unit(unit)->UseRealTime();
    benchmark::RegisterBenchmark("desktop/portal round trip", DesktopPortal)->Unit(unit)->UseRealTime();
    benchmark::RegisterBenchmark("regions/100 round trips", RoundTrips)->Unit(unit)->UseRealTime();
    benchmark::RegisterBenchmark("regions/100 Capturer::desktop", RegionCaptures)->Unit(unit)->UseRealTime();

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& ms = reporter.milliseconds;
    const auto has = [&](const char* name) { return ms.count(name) > 0; };
    std::printf("\n");
    if (has("desktop/Capturer::desktop") && has("desktop/memcpy + round trip")) {
        const double capture = ms.at("desktop/Capturer::desktop");
        const double floor = ms.at("desktop/memcpy + round trip");
        std::printf("Full desktop through screen-copy: %.3f ms\n", capture);
        std::printf("  to memcpy of its bytes plus one round trip (%.3f ms): %.2fx, target at most 1.5x: %s\n", floor,
                    capture / floor, capture / floor <= 1.5 ? "met" : "missed");
        if (has("desktop/memcpy + 1-pixel screen-copy")) {
            const double frame = ms.at("desktop/memcpy + 1-pixel screen-copy");
            std::printf("  to memcpy plus the compositor's turn for a 1-pixel copy (%.3f ms): %.2fx\n", frame,
                        capture / frame);
        }
        if (has("desktop/grim process"))
            std::printf("  grim's whole process (%.3f ms) takes %.1fx as long, target at least 3x: %s\n",
                        ms.at("desktop/grim process"), ms.at("desktop/grim process") / capture,
                        ms.at("desktop/grim process") / capture >= 3 ? "met" : "missed");
        if (has("desktop/portal round trip"))
            std::printf("  the portal's round trip (%.3f ms) takes %.1fx as long\n", ms.at("desktop/portal round trip"),
                        ms.at("desktop/portal round trip") / capture);
    }
    if (has("regions/100 Capturer::desktop") && has("regions/100 round trips"))
        std::printf("100 regions of 200 x 250: %.3f ms, %.2fx 100 bare round trips (%.3f ms)\n",
                    ms.at("regions/100 Capturer::desktop"),
                    ms.at("regions/100 Capturer::desktop") / ms.at("regions/100 round trips"),
                    ms.at("regions/100 round trips"));

    state.capturer.reset();
    state.portal.reset();
    wl_display_disconnect(state.display);
    benchmark::Shutdown();
    return 0;
}
