// Capture speed on a private headless sway (1920 x 1080), side by side in
// one run: the desktop through screen-copy against a memcpy of the same
// bytes plus one bare round trip to the compositor, against grim's whole
// process and against the desktop portal's round trip; and region captures
// against bare round trips.
//
// A compositor copies the screen only when it draws a frame, and draws at
// most one per refresh of the output: captures back to back each wait for
// the next refresh, whatever the client does. A capture as a user makes it
// comes on a screen that has been still for a moment, and the compositor
// then draws at once. So the rows that the targets are measured on come
// after a rest of two refreshes (not timed), their floors after the same
// rest, taking turns with them; the rows back to back show the pace the
// refresh sets. TESSAGRAB_BENCH_REFRESH sets the output's refresh (Hz;
// sway's own is 60).

#include "ChildProcess.h"
#include "PortalChain.h"
#include "SideBySide.h"
#include "SwaySession.h"

#include <tessagrab/Capturer.h>

#include <wayland-client.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using tessagrab::Capturer;
using tessagrab::Rect;
using tessagrab::bench::SideBySide;
using tessagrab::testing::ChildProcess;

constexpr int screenWidth = 1920;
constexpr int screenHeight = 1080;
constexpr int regionWidth = 200;
constexpr int regionHeight = 250;
constexpr int regionCaptures = 100;

Rect region(int i)
{
    return Rect{100 + 2 * (i % regionCaptures), 50 + 2 * (i % regionCaptures), regionWidth, regionHeight};
}

// The output's refresh in Hz, as sway reports it ("Current mode: 1920x1080 @ 60.000 Hz").
double refreshOf(const std::string& outputs)
{
    const auto at = outputs.find(" @ ", outputs.find("Current mode:"));
    return at == std::string::npos ? 60 : std::atof(outputs.c_str() + at + 3);
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
    const char* refresh = std::getenv("TESSAGRAB_BENCH_REFRESH");
    std::vector<std::string> config;
    if (refresh && *refresh)
        config.push_back("output HEADLESS-1 mode --custom " + std::to_string(screenWidth) + "x"
                         + std::to_string(screenHeight) + "@" + refresh + "Hz");
    tessagrab::testing::SwaySession session({.width = screenWidth, .height = screenHeight, .config = config});
    const std::string outputs = session.message({"-t", "get_outputs", "-p"});
    const double hertz = refreshOf(outputs);
    const auto rest = std::chrono::microseconds(static_cast<long>(2e6 / hertz) + 1000);
    std::printf("headless sway, %.0f Hz; a rest is %.1f ms\n", hertz, rest.count() / 1000.0);
    session.exportEnvironment();
    // Something on the screen besides the background.
    ChildProcess foot({"foot", "-o", "colors.background=ff00ff", "ls", "-lR", "/usr/share/doc"},
                      {.environment = session.environment()});
    tessagrab::testing::PortalChain portal(session);
    portal.exportBus();

    setenv("TESSAGRAB_BACKEND", "wayland", 1);
    Capturer capturer = Capturer::open();
    setenv("TESSAGRAB_BACKEND", "portal", 1);
    Capturer portalCapturer = Capturer::open();
    wl_display* display = wl_display_connect(nullptr);  // for the bare round trips
    const tessagrab::Picture picture = capturer.desktop();
    const std::vector<std::uint32_t> frame(picture.pixels(),
                                           picture.pixels() + std::size_t(picture.width()) * picture.height());
    std::vector<std::uint32_t> target(frame.size());
    const auto memcpyFrame = [&] {
        std::memcpy(target.data(), frame.data(), frame.size() * 4);
        asm volatile("" : : "r"(target.data()) : "memory");
    };

    SideBySide rows;
    rows.addTakingTurns({
        {"desktop after a rest: memcpy + round trip", [&](int) {
             wl_display_roundtrip(display);
             memcpyFrame();
         }},
        {"desktop after a rest: 1-pixel screen-copy + memcpy", [&](int) {
             capturer.desktop({.region = Rect{0, 0, 1, 1}});
             memcpyFrame();
         }},
        {"desktop after a rest: Capturer::desktop", [&](int) { capturer.desktop(); }},
    }, rest);
    rows.addRatio("desktop after a rest: capture / memcpy + round trip", "desktop after a rest: Capturer::desktop",
                  "desktop after a rest: memcpy + round trip", 1.5);
    rows.addRatio("desktop after a rest: capture / memcpy + 1-pixel screen-copy",
                  "desktop after a rest: Capturer::desktop", "desktop after a rest: 1-pixel screen-copy + memcpy");

    // Whole processes: the output rests while each starts.
    rows.add("desktop: grim process", [&] {
        // grim at its cheapest: uncompressed, to a pipe that is thrown away.
        ChildProcess::run({"grim", "-t", "ppm", "-"}, {.environment = session.environment()});
    });
    rows.addRatioAtLeast("desktop: grim / capture after a rest", "desktop: grim process",
                         "desktop after a rest: Capturer::desktop", 3);
    rows.add("desktop: portal round trip", [&] { portalCapturer.desktop(); });
    rows.addRatio("desktop: portal / capture after a rest", "desktop: portal round trip",
                  "desktop after a rest: Capturer::desktop");

    rows.addTakingTurns({
        {"desktop back to back: 1-pixel screen-copy", [&](int) { capturer.desktop({.region = Rect{0, 0, 1, 1}}); }},
        {"desktop back to back: Capturer::desktop", [&](int) { capturer.desktop(); }},
    });
    rows.addRatio("desktop: grim / capture back to back", "desktop: grim process",
                  "desktop back to back: Capturer::desktop");
    rows.addRatio("desktop back to back: capture / the refresh's pace (1 pixel)",
                  "desktop back to back: Capturer::desktop", "desktop back to back: 1-pixel screen-copy");

    rows.addTakingTurns({
        {"regions after a rest: one round trip", [&](int) { wl_display_roundtrip(display); }},
        {"regions after a rest: one 200x250 Capturer::desktop", [&](int turn) {
             capturer.desktop({.region = region(turn)});
         }},
    }, rest);
    rows.addRatio("regions after a rest: capture / round trip", "regions after a rest: one 200x250 Capturer::desktop",
                  "regions after a rest: one round trip");
    rows.addTakingTurns({
        {"regions back to back: 100 round trips", [&](int) {
             for (int i = 0; i < regionCaptures; ++i)
                 wl_display_roundtrip(display);
         }},
        {"regions back to back: 100 of 200x250 Capturer::desktop", [&](int) {
             for (int i = 0; i < regionCaptures; ++i)
                 capturer.desktop({.region = region(i)});
         }},
    });

    rows.run(rounds, 0.05);
    wl_display_disconnect(display);
    return 0;
}
