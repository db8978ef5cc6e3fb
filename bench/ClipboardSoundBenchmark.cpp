// What CopyToClipboard and PlaySound cost a capture, on a private
// 1920 x 1080 x 24 Xvfb: the same captures with each switch off and on,
// side by side in one run. Both hand their work to threads of their own, so
// the capture should cost the same; the ratios after the table say how
// close it comes (target: within 5 %).
//
// The runs are interleaved and repeated, so that a slow moment of the
// machine does not fall on one side only, and compared by their medians.

#include "XvfbServer.h"

#include <tessagrab/CaptureComponent.h>

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using tessagrab::CaptureComponent;
using tessagrab::Variant;

constexpr int screenWidth = 1920;
constexpr int screenHeight = 1080;
constexpr int regionCaptures = 100;

CaptureComponent* component = nullptr;

// Some windows of different colours, so that the PNG has something to do
// should a client ask (none does here: the capture itself encodes nothing).
void paintContent(const std::string& displayName)
{
    xcb_connection_t* c = xcb_connect(displayName.c_str(), nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    for (int i = 0; i < 12; ++i) {
        const xcb_window_t window = xcb_generate_id(c);
        const std::uint32_t colour = 0x3070a0u * static_cast<std::uint32_t>(i + 1);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, static_cast<std::int16_t>(60 + i * 140),
                          static_cast<std::int16_t>(40 + i * 80), 500, 350, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, &colour);
        xcb_map_window(c, window);
    }
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    // The windows stay: the server keeps them until this connection closes,
    // which is when the process ends.
}

// `Twin` is `None` again under another name: how far two identical runs
// differ on this machine, the noise against which the ratios are read.
enum class Switch { None, Twin, CopyToClipboard, PlaySound };

void set(Switch on)
{
    component->CopyToClipboard(Variant::boolean(on == Switch::CopyToClipboard));
    component->PlaySound(Variant::boolean(on == Switch::PlaySound));
}

void Desktop(benchmark::State& state, Switch on)
{
    set(on);
    for (auto _ : state)
        benchmark::DoNotOptimize(component->CaptureDesktop());
    set(Switch::None);
}

void Regions(benchmark::State& state, Switch on)
{
    set(on);
    component->RegionWidth(Variant::int16(200));
    component->RegionHeight(Variant::int16(250));
    component->UseRegion(Variant::boolean(true));
    for (auto _ : state)
        for (int i = 0; i < regionCaptures; ++i) {
            component->RegionLeft(Variant::int32(100 + 2 * i));
            component->RegionTop(Variant::int32(50 + 2 * i));
            benchmark::DoNotOptimize(component->CaptureDesktop());
        }
    component->UseRegion(Variant::boolean(false));
    set(Switch::None);
}

// Keeps the median time of each benchmark for the ratios: a slow moment of
// a shared machine moves the mean more.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.aggregate_name == "median")
                milliseconds[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> milliseconds;
};

void printRatio(const RatioReporter& reporter, const std::string& path, const std::string& off, const std::string& on)
{
    const auto& ms = reporter.milliseconds;
    if (!ms.count(off) || !ms.count(on))
        return;
    const double ratio = ms.at(on) / ms.at(off);
    if (on.ends_with("again"))
        std::printf("%-32s %8.3f ms  again %8.3f ms  ratio %5.3f (the noise)\n", path.c_str(), ms.at(off),
                    ms.at(on), ratio);
    else
        std::printf("%-32s off %8.3f ms  on %8.3f ms  ratio %5.3f (target <= 1.05: %s)\n", path.c_str(), ms.at(off),
                    ms.at(on), ratio, ratio <= 1.05 ? "met" : "MISSED");
}

} // namespace

int main(int argc, char** argv)
{
    // Interleaved repetitions unless the caller says otherwise.
    std::vector<char*> arguments(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string repetitions = "--benchmark_repetitions=12";
    std::string aggregates = "--benchmark_report_aggregates_only=true";
    arguments.insert(arguments.begin() + 1, {interleave.data(), repetitions.data(), aggregates.data()});
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());

    tessagrab::testing::XvfbServer server({.width = screenWidth, .height = screenHeight, .depth = 24});
    paintContent(server.displayName());
    auto owned = tessagrab::createX11CaptureComponent(server.displayName().c_str());
    component = owned.get();

    const auto unit = benchmark::kMillisecond;
    benchmark::RegisterBenchmark("desktop/plain", Desktop, Switch::None)->Unit(unit);
    benchmark::RegisterBenchmark("desktop/plain again", Desktop, Switch::Twin)->Unit(unit);
    benchmark::RegisterBenchmark("desktop/CopyToClipboard", Desktop, Switch::CopyToClipboard)->Unit(unit);
    benchmark::RegisterBenchmark("desktop/PlaySound", Desktop, Switch::PlaySound)->Unit(unit);
    benchmark::RegisterBenchmark("100 regions/plain", Regions, Switch::None)->Unit(unit);
    benchmark::RegisterBenchmark("100 regions/plain again", Regions, Switch::Twin)->Unit(unit);
    benchmark::RegisterBenchmark("100 regions/CopyToClipboard", Regions, Switch::CopyToClipboard)->Unit(unit);
    benchmark::RegisterBenchmark("100 regions/PlaySound", Regions, Switch::PlaySound)->Unit(unit);

    // Each group interleaved on its own: the desktop captures' 8 MB pictures
    // change what the region captures find in the caches and the pool.
    RatioReporter reporter;
    bool filtered = false;
    for (int i = 1; i < argc; ++i)
        filtered = filtered || std::string(argv[i]).starts_with("--benchmark_filter");
    if (filtered) {
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } else {
        benchmark::RunSpecifiedBenchmarks(&reporter, "^desktop/");
        benchmark::RunSpecifiedBenchmarks(&reporter, "^100 regions/");
    }
    std::printf("\n");
    for (const std::string path : {"desktop", "100 regions"}) {
        printRatio(reporter, path + " plain, twice", path + "/plain", path + "/plain again");
        printRatio(reporter, path + " CopyToClipboard", path + "/plain", path + "/CopyToClipboard");
        printRatio(reporter, path + " PlaySound", path + "/plain", path + "/PlaySound");
    }

    owned.reset();
    benchmark::Shutdown();
    return 0;
}
