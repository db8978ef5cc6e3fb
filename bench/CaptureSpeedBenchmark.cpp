// Capture speed next to its floors, all rows side by side in one run: the
// X server's own shared-memory copy of the same pixels (the floor no X11
// client can pass), a memcpy of the same bytes, bare round trips, and Qt's
// QScreen::grabWindow; the full desktop at 1920 x 1080, 3840 x 2160 and
// 7680 x 4320, 100 regions of 200 x 250, a caller that keeps its last 8
// pictures, the first capture of a new component, and CopyToClipboard on.
//
// `make bench` runs it as the scheduler places it and its servers, and once
// pinned to one CPU: both change the small captures' times a lot.

#include "BenchScreen.h"
#include "SideBySide.h"

#include <tessagrab/CaptureComponent.h>

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using tessagrab::CaptureComponent;
using tessagrab::Variant;
using tessagrab::bench::BenchScreen;
using tessagrab::bench::SideBySide;

constexpr int regionWidth = 200;
constexpr int regionHeight = 250;
constexpr int regionCaptures = 100;

// Where the i-th of the 100 regions lies: a step of 2 pixels each time.
int regionLeft(int i) { return 100 + 2 * i; }
int regionTop(int i) { return 50 + 2 * i; }

std::unique_ptr<CaptureComponent> componentOn(const BenchScreen& screen)
{
    return tessagrab::createX11CaptureComponent(screen.server().displayName().c_str());
}

void useRegion(CaptureComponent& component, bool on)
{
    component.RegionWidth(Variant::int16(regionWidth));
    component.RegionHeight(Variant::int16(regionHeight));
    component.UseRegion(Variant::boolean(on));
}

// The desktop rows of one screen size: the capture, its floors, a caller
// that keeps 8 pictures.
struct DesktopRows {
    explicit DesktopRows(int width, int height)
        : screen(width, height), component(componentOn(screen)), source(screen.screenBytes()),
          target(screen.screenBytes()), size(std::to_string(width) + "x" + std::to_string(height))
    {
        std::memset(source.data(), 0x5a, source.size());
        std::memset(target.data(), 0, target.size());
    }

    void add(SideBySide& rows)
    {
        // One after the other, not taking turns: a screenful is bound by
        // the memory it writes, and taking turns would add the floor's
        // segment to the capture's in the caches. The returned value is let
        // go of at once, so each capture goes into the memory of
        // CapturedPicture.
        rows.add("desktop " + size + " server's copy", [this] { screen.serverCopy(0, 0, screen.width(), screen.height()); });
        rows.add("desktop " + size + " CaptureDesktop", [this] { component->CaptureDesktop(); });
        // What a caller that holds each picture while it takes the next (the
        // demo, which shows it) has the server write into.
        rows.add("desktop " + size + " server's copy into 2 in turn", [this] { screen.serverCopyInTurn(2); });
        rows.add("desktop " + size + " memcpy", [this] {
            std::memcpy(target.data(), source.data(), source.size());
            asm volatile("" : : "r"(target.data()) : "memory");
        });
        // Eight kept, the component's CapturedPicture among them, and the
        // new one; both write to memory no cache holds, so they may take
        // turns.
        rows.addTakingTurns({
            {"desktop " + size + " server's copy into 9 in turn", [this](int) { screen.serverCopyInTurn(9); }},
            {"desktop " + size + " CaptureDesktop keeping 8", [this](int) {
                 kept[next] = component->CaptureDesktop();
                 next = (next + 1) % kept.size();
             }},
        });
        rows.addRatio("desktop " + size + ": capture / server's copy", "desktop " + size + " CaptureDesktop",
                      "desktop " + size + " server's copy", 1.1);
        rows.addRatio("desktop " + size + ": capture / server's copy into 2 in turn", "desktop " + size + " CaptureDesktop",
                      "desktop " + size + " server's copy into 2 in turn");
        rows.addRatio("desktop " + size + ": capture / memcpy", "desktop " + size + " CaptureDesktop",
                      "desktop " + size + " memcpy");
        // Nine screenfuls in turn outgrow the caches that one holds: the
        // floor of a caller that keeps 8 is the server's copy into 9.
        rows.addRatio("desktop " + size + ": keeping 8 / server's copy into 9 in turn",
                      "desktop " + size + " CaptureDesktop keeping 8", "desktop " + size + " server's copy into 9 in turn",
                      1.1);
        rows.addRatio("desktop " + size + ": keeping 8 / releasing", "desktop " + size + " CaptureDesktop keeping 8",
                      "desktop " + size + " CaptureDesktop");
    }

    BenchScreen screen;
    std::unique_ptr<CaptureComponent> component;
    std::vector<std::uint8_t> source, target;
    std::string size;
    std::array<Variant, 8> kept;
    std::size_t next = 0;
};

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
    DesktopRows hd(1920, 1080);
    DesktopRows uhd(3840, 2160);
    DesktopRows huge(7680, 4320);

    // Qt on the 1080p server: QScreen::grabWindow is what a Qt program
    // would use instead.
    hd.screen.server().exportDisplay();
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication application(argc, argv);
    QScreen* qtScreen = QGuiApplication::primaryScreen();

    SideBySide rows;
    hd.add(rows);
    rows.add("desktop 1920x1080 QScreen::grabWindow", [&] { qtScreen->grabWindow(0); });
    rows.addRatio("desktop 1920x1080: Qt / capture", "desktop 1920x1080 QScreen::grabWindow",
                  "desktop 1920x1080 CaptureDesktop");
    uhd.add(rows);
    huge.add(rows);

    // 100 regions, as "Desktop Region xtimes" takes them.
    auto regions = componentOn(hd.screen);
    useRegion(*regions, true);
    // The three take turns: 100 copies, 100 round trips, 100 captures. A
    // small capture costs what its round trip costs, and that changes
    // several times over as the scheduler moves this process and the
    // server between CPUs (on one CPU a wake-up is cheap, across two of a
    // virtual machine it is not); taking turns gives each the same.
    rows.addTakingTurns({
        {"regions 100 x 200x250 server's copies", [&](int) {
             for (int i = 0; i < regionCaptures; ++i)
                 hd.screen.serverCopy(regionLeft(i), regionTop(i), regionWidth, regionHeight);
         }},
        {"regions 100 round trips", [&](int) {
             for (int i = 0; i < regionCaptures; ++i)
                 hd.screen.roundTrip();
         }},
        {"regions 100 CaptureDesktop", [&](int) {
             for (int i = 0; i < regionCaptures; ++i) {
                 regions->RegionLeft(Variant::int32(regionLeft(i)));
                 regions->RegionTop(Variant::int32(regionTop(i)));
                 regions->CaptureDesktop();
             }
         }},
    });
    rows.add("regions 100 QScreen::grabWindow", [&] {
        for (int i = 0; i < regionCaptures; ++i)
            qtScreen->grabWindow(0, regionLeft(i), regionTop(i), regionWidth, regionHeight);
    });
    rows.addRatio("regions: capture / server's copies", "regions 100 CaptureDesktop",
                  "regions 100 x 200x250 server's copies", 1.2);
    rows.addRatio("regions: capture / round trips", "regions 100 CaptureDesktop", "regions 100 round trips");
    rows.addRatio("regions: Qt / capture", "regions 100 QScreen::grabWindow", "regions 100 CaptureDesktop");

    // The first capture of a new component (made outside the time): at
    // once, and a second later, as in a program whose user chooses a
    // command some time after its window has loaded.
    const auto firstCapture = [&](std::chrono::milliseconds after) {
        return [&hd, after](int times) {
            double seconds = 0;
            for (int i = 0; i < times; ++i) {
                auto fresh = componentOn(hd.screen);
                std::this_thread::sleep_for(after);
                const auto start = std::chrono::steady_clock::now();
                fresh->CaptureDesktop();
                seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            }
            return seconds;
        };
    };
    rows.addTimed("desktop 1920x1080 first capture, at once", firstCapture(std::chrono::milliseconds(0)), 3);
    rows.addTimed("desktop 1920x1080 first capture, 1 s after", firstCapture(std::chrono::milliseconds(1000)), 1);
    // A later capture after the same second of rest: the server's and our
    // caches and the CPUs' clocks have cooled down alike.
    rows.addTimed("desktop 1920x1080 later capture, 1 s after the one before", [&](int times) {
        double seconds = 0;
        for (int i = 0; i < times; ++i) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const auto start = std::chrono::steady_clock::now();
            hd.component->CaptureDesktop();
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        return seconds;
    }, 1);
    rows.addRatio("first capture at once / a later one", "desktop 1920x1080 first capture, at once",
                  "desktop 1920x1080 CaptureDesktop");
    rows.addRatio("first capture 1 s after / a later one 1 s after", "desktop 1920x1080 first capture, 1 s after",
                  "desktop 1920x1080 later capture, 1 s after the one before", 2);

    // Sustained captures with CopyToClipboard on, no client asking for them.
    // Two components of their own, so that nothing else they did differs.
    auto copying = componentOn(hd.screen);
    auto notCopying = componentOn(hd.screen);
    copying->CopyToClipboard(Variant::boolean(true));
    rows.addTakingTurns({
        {"desktop 1920x1080 CaptureDesktop, CopyToClipboard on", [&](int) { copying->CaptureDesktop(); }},
        {"desktop 1920x1080 CaptureDesktop, CopyToClipboard off", [&](int) { notCopying->CaptureDesktop(); }},
    });
    rows.addRatio("CopyToClipboard on / off", "desktop 1920x1080 CaptureDesktop, CopyToClipboard on",
                  "desktop 1920x1080 CaptureDesktop, CopyToClipboard off", 1.05);

    rows.run(rounds, 0.05);
    return 0;
}
