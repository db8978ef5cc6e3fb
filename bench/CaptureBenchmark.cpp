// Capture speed on a private 1920 x 1080 x 24 Xvfb, each path next to its
// floor: a full-desktop capture against a memcpy of the same bytes, 100
// region captures against 100 bare round trips to the server, and both
// against Qt's QScreen::grabWindow. Prints the ratios after the table.
//
// Where the client and the server run changes small-capture times a lot;
// `make bench` therefore also runs it under taskset, with both on one CPU.

#include "XvfbServer.h"

#include <tessagrab/CaptureComponent.h>

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <benchmark/benchmark.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using tessagrab::CaptureComponent;
using tessagrab::Variant;

constexpr int screenWidth = 1920;
constexpr int screenHeight = 1080;
constexpr int regionWidth = 200;
constexpr int regionHeight = 250;
// Region i starts at (100 + 2i, 50 + 2i). The last, i = 99, covers 298 to 498 across and 248 to
// 498 down, so all of them lie inside the screen.
constexpr int regionCaptures = 100;

// What every benchmark works on, made once in main().
struct Setup {
    std::unique_ptr<CaptureComponent> component;
    xcb_connection_t* connection = nullptr;  // for the bare round trips
    QScreen* screen = nullptr;
    std::vector<std::uint32_t> frame;        // a full desktop's bytes, for memcpy
};
// The benchmark functions receive only their State, so they reach the shared objects through this
// pointer. main() sets it before the first run.
Setup* setup = nullptr;

// A colourful root: gradients put row by row, and some windows on top.
void paintContent(xcb_connection_t* c)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, screen->root, 0, nullptr);
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, screen->root_depth, pixmap, screen->root, screenWidth, screenHeight);
    // A strip of 16 rows, refilled for each request: 1920 * 16 * 4 = 122880 bytes.
    std::vector<std::uint32_t> rows(static_cast<std::size_t>(screenWidth) * 16);
    for (int y0 = 0; y0 < screenHeight; y0 += 16) {
        // Red grows with x, green with y, and blue is the low byte of x XOR y, so neighbouring
        // pixels differ. At x = 960, y = 540 the pixel is 0x7f7fdc.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < screenWidth; ++x)
                rows[static_cast<std::size_t>(y) * screenWidth + x] =
                    static_cast<std::uint32_t>((x * 255 / screenWidth) << 16 | ((y0 + y) * 255 / screenHeight) << 8 |
                                               ((x ^ (y0 + y)) & 0xff));
        // 1080 is not a multiple of 16: the last strip starts at row 1072 and reaches row 1087,
        // and the server drops the 8 rows that fall outside the pixmap.
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, screenWidth, 16, 0, static_cast<std::int16_t>(y0), 0,
                      screen->root_depth, static_cast<std::uint32_t>(rows.size() * 4),
                      reinterpret_cast<const std::uint8_t*>(rows.data()));
    }
    // As the root's background the picture is repainted by the server itself. The clear, with
    // width and height 0, shows it on the whole root.
    xcb_change_window_attributes(c, screen->root, XCB_CW_BACK_PIXMAP, &pixmap);
    xcb_clear_area(c, 0, screen->root, 0, 0, 0, 0);
    // The windows step down diagonally. The last starts at (1500, 780) and ends at (1900, 1080),
    // just within the screen.
    for (int i = 0; i < 8; ++i) {
        const xcb_window_t window = xcb_generate_id(c);
        const std::uint32_t colour = 0x204080u * static_cast<std::uint32_t>(i + 1);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, static_cast<std::int16_t>(100 + i * 200),
                          static_cast<std::int16_t>(80 + i * 100), 400, 300, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, &colour);
        xcb_map_window(c, window);
    }
    xcb_free_pixmap(c, pixmap);
    xcb_free_gc(c, gc);
    // The reply arrives only after the server has handled everything above, so a capture made
    // next, even over another connection, finds the content in place.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

void setRegion(CaptureComponent& component, int left, int top)
{
    component.RegionLeft(Variant::int32(left));
    component.RegionTop(Variant::int32(top));
}

void DesktopMemcpy(benchmark::State& state)
{
    // Allocated and zeroed outside the timed loop, so the copies do not pay for the first touch of
    // its pages.
    std::vector<std::uint32_t> target(setup->frame.size());
    for (auto _ : state) {
        std::memcpy(target.data(), setup->frame.data(), setup->frame.size() * 4);
        // These two keep the compiler from dropping a copy whose result nobody reads.
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}

// A shared-memory segment attached to the server for the bare-GetImage
// floors; detached and unmapped when it goes.
struct AttachedSegment {
    // The connection is borrowed and must outlive the segment, because the destructor sends the
    // detach over it.
    AttachedSegment(xcb_connection_t* connection, std::size_t bytes) : connection(connection)
    {
        const int shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        address = shmat(shmid, nullptr, 0);
        id = xcb_generate_id(connection);
        free(xcb_request_check(connection, xcb_shm_attach_checked(connection, id, static_cast<std::uint32_t>(shmid), 0)));
        // The removal takes effect at the last detach, so nothing is left behind if the process
        // ends early. It comes after the checked attach, whose answer shows that the server has
        // dealt with the request.
        shmctl(shmid, IPC_RMID, nullptr);
    }
    ~AttachedSegment()
    {
        free(xcb_request_check(connection, xcb_shm_detach_checked(connection, id)));
        shmdt(address);
    }
    // A copy would detach the same id and unmap the same address a second time.
    AttachedSegment(const AttachedSegment&) = delete;
    AttachedSegment& operator=(const AttachedSegment&) = delete;

    xcb_connection_t* connection;
    void* address = nullptr;
    xcb_shm_seg_t id = 0;
};

// What the capture is made of: the server's copy into shared memory, and the
// pass that sets the alpha byte of a 24-bit screen's pixels.
void DesktopShmGetImageAlone(benchmark::State& state)
{
    xcb_connection_t* c = setup->connection;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // Made before the timed loop, so its round trips for attaching are not counted. The size is
    // 1920 * 1080 * 4 = 8294400 bytes.
    const AttachedSegment segment(c, setup->frame.size() * 4);
    for (auto _ : state)
        free(xcb_shm_get_image_reply(c, xcb_shm_get_image(c, root, 0, 0, screenWidth, screenHeight, ~0u,
                                                          XCB_IMAGE_FORMAT_Z_PIXMAP, segment.id, 0), nullptr));
}

void DesktopAlphaPass(benchmark::State& state)
{
    // Works on a copy, so that the shared frame stays as captured. After the first iteration the
    // alpha bytes are already set, but the pass has no shortcut for that and goes over every pixel
    // again.
    std::vector<std::uint32_t> pixels(setup->frame);
    for (auto _ : state) {
        for (std::uint32_t& pixel : pixels)
            pixel |= 0xff000000u;
        benchmark::ClobberMemory();
    }
}

void DesktopCapture(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(setup->component->CaptureDesktop());
}

void DesktopQtGrab(benchmark::State& state)
{
    // Window 0 stands for the whole screen, which makes this the same area as CaptureDesktop
    // takes.
    for (auto _ : state)
        benchmark::DoNotOptimize(setup->screen->grabWindow(0));
}

void RoundTrips(benchmark::State& state)
{
    // Each reply is awaited before the next request goes out. Sending all 100 first and then
    // collecting the replies would hide the waiting that separate captures have to do.
    for (auto _ : state)
        for (int i = 0; i < regionCaptures; ++i)
            free(xcb_get_input_focus_reply(setup->connection, xcb_get_input_focus(setup->connection), nullptr));
}

void RegionCaptures(benchmark::State& state)
{
    CaptureComponent& component = *setup->component;
    // The size is the same for all regions and is set once, outside the timing. Setting the
    // position is part of each capture and is timed.
    component.RegionWidth(Variant::int16(regionWidth));
    component.RegionHeight(Variant::int16(regionHeight));
    component.UseRegion(Variant::boolean(true));
    for (auto _ : state)
        for (int i = 0; i < regionCaptures; ++i) {
            setRegion(component, 100 + 2 * i, 50 + 2 * i);
            benchmark::DoNotOptimize(component.CaptureDesktop());
        }
    // The component is shared, so the region must be off again before a desktop benchmark uses it.
    component.UseRegion(Variant::boolean(false));
}

// The server's part of the region captures: 100 shared-memory images alone.
void RegionShmGetImagesAlone(benchmark::State& state)
{
    xcb_connection_t* c = setup->connection;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // Room for one region, 200 * 250 * 4 = 200000 bytes. Every image is written at offset 0 over
    // the one before.
    const AttachedSegment segment(c, std::size_t{regionWidth} * regionHeight * 4);
    for (auto _ : state)
        for (int i = 0; i < regionCaptures; ++i)
            free(xcb_shm_get_image_reply(
                c, xcb_shm_get_image(c, root, static_cast<std::int16_t>(100 + 2 * i), static_cast<std::int16_t>(50 + 2 * i),
                                     regionWidth, regionHeight, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment.id, 0),
                nullptr));
}

void RegionQtGrabs(benchmark::State& state)
{
    // The same rectangles as RegionCaptures, so the two times can be divided by each other.
    for (auto _ : state)
        for (int i = 0; i < regionCaptures; ++i)
            benchmark::DoNotOptimize(setup->screen->grabWindow(0, 100 + 2 * i, 50 + 2 * i, regionWidth, regionHeight));
}

// Keeps each run's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Colour codes are written only to a terminal, which keeps them out of redirected output.
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        // The key is the name given at registration, which printRatio looks up. A later run under
        // the same name replaces the earlier time.
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "mean")
                milliseconds[run.benchmark_name()] = run.GetAdjustedRealTime();  // every run is in ms
        // The base class prints the table, so it must still be called.
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> milliseconds;
};

void printRatio(const RatioReporter& reporter, const char* what, const char* path, const char* floor,
                const char* serverAlone, const char* qt, double floorTarget, double qtTarget)
{
    const auto& ms = reporter.milliseconds;
    // A filter on the command line can leave some benchmarks out. Without all four times nothing
    // is printed, and the at() calls below cannot throw.
    for (const char* name : {path, floor, serverAlone, qt})
        if (!ms.count(name))
            return;
    // The two ratios run in opposite directions. Against the floor smaller is better: 1.2 ms over
    // 1.0 ms gives 1.20x, which meets a target of 1.3. Against Qt larger is better: 12 ms over 2
    // ms gives 6.0x, which meets a target of 5.
    const double toFloor = ms.at(path) / ms.at(floor);
    const double qtFactor = ms.at(qt) / ms.at(path);
    std::printf("%s: %.3f ms\n", what, ms.at(path));
    std::printf("  to its floor (%s, %.3f ms): %.2fx, target at most %.1fx: %s\n", floor, ms.at(floor), toFloor,
                floorTarget, toFloor <= floorTarget ? "met" : "missed");
    std::printf("  to the server's shared-memory copy alone (%.3f ms): %.2fx\n", ms.at(serverAlone),
                ms.at(path) / ms.at(serverAlone));
    std::printf("  Qt (%.3f ms) takes %.1fx as long, target at least %.0fx: %s\n", ms.at(qt), qtFactor, qtTarget,
                qtFactor >= qtTarget ? "met" : "missed");
}

} // namespace

int main(int argc, char** argv)
{
    // Takes the benchmark library's own flags out of argc and argv before Qt gets to see them.
    benchmark::Initialize(&argc, argv);
    tessagrab::testing::XvfbServer server({.width = screenWidth, .height = screenHeight, .depth = 24});
    // This and the platform choice must come before QGuiApplication is constructed, since Qt picks
    // its platform and connects to the display there.
    server.exportDisplay();
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication application(argc, argv);

    Setup state;
    setup = &state;
    state.connection = xcb_connect(server.displayName().c_str(), nullptr);
    // Painted before the first capture, so that the frame below holds the real content.
    paintContent(state.connection);
    state.component = tessagrab::createX11CaptureComponent(server.displayName().c_str());
    state.screen = QGuiApplication::primaryScreen();
    // One capture supplies the bytes for the memcpy and alpha benchmarks. They are copied into the
    // frame, 2073600 pixels, which therefore does not depend on the picture.
    const tessagrab::Picture picture = state.component->CaptureDesktop().toPicture();
    state.frame.assign(picture.pixels(), picture.pixels() + static_cast<std::size_t>(picture.width()) * picture.height());

    // The reporter stores times without their unit, so all benchmarks must share this one. The
    // names must also match those passed to printRatio exactly, or that ratio is silently left
    // out. The alpha pass appears only in the table.
    const auto unit = benchmark::kMillisecond;
    benchmark::RegisterBenchmark("desktop/memcpy", DesktopMemcpy)->Unit(unit);
    benchmark::RegisterBenchmark("desktop/SHM GetImage alone", DesktopShmGetImageAlone)->Unit(unit);
    benchmark::RegisterBenchmark("desktop/alpha pass alone", DesktopAlphaPass)->Unit(unit);
    benchmark::RegisterBenchmark("desktop/CaptureDesktop", DesktopCapture)->Unit(unit);
    benchmark::RegisterBenchmark("desktop/QScreen::grabWindow", DesktopQtGrab)->Unit(unit);
    benchmark::RegisterBenchmark("regions/100 round trips", RoundTrips)->Unit(unit);
    benchmark::RegisterBenchmark("regions/100 SHM GetImage alone", RegionShmGetImagesAlone)->Unit(unit);
    benchmark::RegisterBenchmark("regions/100 CaptureDesktop", RegionCaptures)->Unit(unit);
    benchmark::RegisterBenchmark("regions/100 QScreen::grabWindow", RegionQtGrabs)->Unit(unit);

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    printRatio(reporter, "Full desktop, CaptureDesktop", "desktop/CaptureDesktop", "desktop/memcpy",
               "desktop/SHM GetImage alone", "desktop/QScreen::grabWindow", 1.3, 5);
    printRatio(reporter, "100 regions of 200 x 250, CaptureDesktop", "regions/100 CaptureDesktop",
               "regions/100 round trips", "regions/100 SHM GetImage alone", "regions/100 QScreen::grabWindow", 1.5, 5);

    // The component and the bare connection are closed here while the server still runs, as it is
    // destroyed only when main() returns.
    state.component.reset();
    xcb_disconnect(state.connection);
    benchmark::Shutdown();
    return 0;
}
