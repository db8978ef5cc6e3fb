#include "WaylandTestFixture.h"

#include "wayland/DataControlClipboard.h"

#include <tessagrab/CaptureComponent.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

using namespace tessagrab;
using namespace tessagrab::testing;
using namespace std::chrono_literals;

namespace {

struct PlainSway {
    static SwaySession::Options make() { return {}; }
};
using WaylandClipboardTest = WaylandSuite<PlainSway>;

// What a paste of `type` gets now; empty when there is nothing of it.
std::vector<std::uint8_t> paste(const char* type)
{
    const auto result = ChildProcess::run({"wl-paste", "-n", "-t", type});
    if (result.exitStatus != 0)
        return {};
    return result.output;
}

// Pastes until `fits` holds for what a paste gets.
void pasteUntil(const char* type, const std::function<bool(const std::vector<std::uint8_t>&)>& fits,
                const char* what)
{
    for (int attempt = 0; !fits(paste(type)); ++attempt) {
        ASSERT_LT(attempt, 500) << "a paste never gets " << what;
        usleep(10000);
    }
}

bool isPictureOfWidth(const std::vector<std::uint8_t>& png, int width)
{
    return !png.empty() && decodePng(png).width() == width;
}

// A clipboard client like a clipboard manager: it pastes each new content
// the clipboard announces, one line of output each.
class ClipboardWatcher {
public:
    ClipboardWatcher() : watch_({"wl-paste", "-t", "image/png", "--watch", "wc", "-c"}) {}
    // How many announcements it has seen so far.
    int seen()
    {
        const std::string& output = watch_.outputSoFar();
        return static_cast<int>(std::count(output.begin(), output.end(), '\n'));
    }

private:
    ChildProcess watch_;
};

TEST_F(WaylandClipboardTest, ABurstOfCapturesIsAnnouncedOnceNotOnceEach)
{
    const auto component = createCaptureComponent();
    component->CopyToClipboard(Variant::boolean(true));
    component->UseRegion(Variant::boolean(true));
    component->RegionLeft(Variant::int32(10));
    component->RegionTop(Variant::int32(10));
    component->RegionHeight(Variant::int32(40));
    // Each capture of a width of its own, so that a paste tells which it got.
    const auto captureOfWidth = [&](int width) {
        component->RegionWidth(Variant::int32(width));
        return component->CaptureDesktop().toPicture();
    };

    ClipboardWatcher watcher;
    captureOfWidth(50);
    pasteUntil("image/png", [](const auto& png) { return isPictureOfWidth(png, 50); }, "the first capture");
    for (int attempt = 0; watcher.seen() == 0; ++attempt) {
        ASSERT_LT(attempt, 500) << "the watcher saw no change";
        usleep(10000);
    }
    const int before = watcher.seen();

    constexpr int burst = 15;
    Picture last;
    for (int i = 1; i <= burst; ++i)
        last = captureOfWidth(100 + i);
    pasteUntil("image/png", [](const auto& png) { return isPictureOfWidth(png, 100 + burst); }, "the last capture");
    EXPECT_TRUE(samePixels(decodePng(paste("image/png")), last));
    // Longer than the longest wait for an announcement: the last one has come.
    std::this_thread::sleep_for(1500ms);
    const int announced = watcher.seen() - before;
    EXPECT_GE(announced, 1);
    EXPECT_LE(announced, 3) << "the watcher saw each capture of the burst";
    EXPECT_TRUE(samePixels(decodePng(paste("image/png")), last));
}

// A picture of one colour.
Picture plain(int width, std::uint32_t colour)
{
    const std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * 30, colour);
    return Picture::copyOf(width, 30, width * 4, pixels.data());
}

TEST_F(WaylandClipboardTest, WhatAnotherProgramCopiesStaysOverAPictureWaitingForItsAnnouncement)
{
    // Announcements that wait long enough for wl-copy to come first.
    constexpr auto quietFor = 3000ms;
    const auto isText = [](const auto& text) { return std::string(text.begin(), text.end()) == "copied text"; };
    // Whether a paste took the waiting picture before the copy.
    for (const bool pastedFirst : {true, false}) {
        SCOPED_TRACE(pastedFirst ? "pasted before the copy" : "not pasted");
        DataControlClipboard clipboard(session().waylandDisplay(), AnnounceSchedule(quietFor, 2 * quietFor));
        clipboard.offer(plain(60, 0xff102030u));
        pasteUntil("image/png", [](const auto& png) { return isPictureOfWidth(png, 60); }, "the first picture");

        const Picture waiting = plain(70, 0xff405060u);
        clipboard.offer(waiting);
        const auto offeredAt = std::chrono::steady_clock::now();
        if (pastedFirst) {
            // Served at once, announced only later.
            pasteUntil("image/png", [](const auto& png) { return isPictureOfWidth(png, 70); }, "the latest picture");
            EXPECT_TRUE(samePixels(decodePng(paste("image/png")), waiting));
        } else {
            // The clipboard's thread has seen it by then.
            std::this_thread::sleep_for(300ms);
        }

        ChildProcess copy({"wl-copy", "--foreground", "copied text"}, {.read = ChildProcess::Stream::None});
        pasteUntil("text/plain", isText, "the copied text");
        // Past the waiting picture's announcement: it has not come back.
        std::this_thread::sleep_until(offeredAt + quietFor + 1000ms);
        EXPECT_TRUE(isText(paste("text/plain")));
        EXPECT_TRUE(paste("image/png").empty());

        // A picture offered after the copy takes the clipboard back at once.
        const Picture later = plain(80, 0xff708090u);
        clipboard.offer(later);
        pasteUntil("image/png", [](const auto& png) { return isPictureOfWidth(png, 80); }, "the later picture");
        EXPECT_TRUE(samePixels(decodePng(paste("image/png")), later));
    }
}

} // namespace
