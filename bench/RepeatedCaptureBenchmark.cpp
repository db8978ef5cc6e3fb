// "Desktop Region xtimes" as the user runs it, against its hundred captures
// alone, side by side on a private 1280 x 800 Xvfb: the handler with the real
// window and the real component, and the handler's own presets, region steps
// and capture calls with no window. The ratio is what showing each picture in
// the picture area adds (target: at most 1.3).

#include "XvfbServer.h"

#include <ErrorGuard.h>
#include <RepeatedCommands.h>
#include <frmMain.h>

#include <tessagrab/CaptureComponent.h>

#include <QApplication>

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <string>

namespace {

using tessagrab::Variant;

struct Setup {
    frmMain* window = nullptr;
    RepeatedCommands* commands = nullptr;
    std::unique_ptr<tessagrab::CaptureComponent> bare;  // a second component, for the captures alone
};
Setup* setup = nullptr;

using Clock = std::chrono::steady_clock;

void waitForServer()
{
    xcb_connection_t* qt = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    std::free(xcb_get_input_focus_reply(qt, xcb_get_input_focus(qt), nullptr));
}

// Both in turn in every iteration, so that drift in the server's speed
// falls on both alike. The iteration's time is the handler's.
void SideBySide(benchmark::State& state)
{
    Clock::duration handler{}, alone{};
    for (auto _ : state) {
        const auto start = Clock::now();
        setup->commands->mnuAreadesktopx_Click();
        const auto handled = Clock::now();
        // The repaint that the run left for the event loop comes after the
        // handler, outside both times, and the server has drawn it before
        // the captures alone start.
        QCoreApplication::processEvents();
        waitForServer();
        const auto between = Clock::now();
        RepeatedCommands::desktopRegionSeries(*setup->bare,
                                              [](const Variant& result) { benchmark::DoNotOptimize(result); });
        const auto end = Clock::now();
        handler += handled - start;
        alone += end - between;
        state.SetIterationTime(std::chrono::duration<double>(handled - start).count());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["handler_ms"] = std::chrono::duration<double, std::milli>(handler).count() / n;
    state.counters["alone_ms"] = std::chrono::duration<double, std::milli>(alone).count() / n;
    state.counters["ratio"] = std::chrono::duration<double>(handler) / std::chrono::duration<double>(alone);
}

// Keeps the ratio counter of the last run (the mean, with repetitions).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "mean")
                if (const auto found = run.counters.find("ratio"); found != run.counters.end())
                    ratio = found->second.value;
        ConsoleReporter::ReportRuns(runs);
    }
    double ratio = 0;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    tessagrab::testing::XvfbServer server({.width = 1280, .height = 800});
    server.exportDisplay();
    qputenv("QT_QPA_PLATFORM", "xcb");
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    QApplication application(argc, argv);

    ErrorGuard guard([](const QString& message) {
        std::fprintf(stderr, "error: %s\n", qPrintable(message));
        std::exit(1);
    });
    frmMain window([] { return tessagrab::createX11CaptureComponent(); }, guard);
    Setup state{&window, new RepeatedCommands(window), tessagrab::createX11CaptureComponent()};
    setup = &state;
    if (!window.LoadAndShow())
        return 1;
    QCoreApplication::processEvents();

    benchmark::RegisterBenchmark("Desktop Region xtimes/handler vs captures alone", SideBySide)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->MinTime(2.0);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.ratio > 0)
        std::printf("\nDesktop Region xtimes: handler / captures alone = %.2f (target <= 1.3: %s)\n",
                    reporter.ratio, reporter.ratio <= 1.3 ? "met" : "MISSED");
    state.bare.reset();
    benchmark::Shutdown();
    return 0;
}
