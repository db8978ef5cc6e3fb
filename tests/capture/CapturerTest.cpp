/*
 * Checks the typed Capturer calls against a real X server: which area and pixels they return, when
 * picture memory is used again, what errors say and how a delay ends. The fixture tests paint the
 * root in one colour, put windows of another colour at known places and count pixels, so that a
 * wrong offset or clip shows up as a wrong count. They share the suite's server, but each opens a
 * Capturer of its own in SetUp. The two plain tests at the end do without the fixture, as one
 * shuts its server down and the other changes the process environment.
 */
#include "CaptureTestFixture.h"

#include <tessagrab/Capturer.h>
#include <tessagrab/QtPicture.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <thread>

using namespace tessagrab;
using namespace tessagrab::testing;

namespace {

// Plain RGB without alpha, as windows are painted; captured pixels carry a full alpha byte, so
// comparisons go through opaque().
constexpr std::uint32_t red = 0xff0000, green = 0x00ff00;

// The typed calls against the same server and windows as the component's tests.
class CapturerTest : public CaptureTestFixture<false> {
protected:
    void SetUp() override
    {
        // The base comes first: it repaints the root, and the background counts below rely on
        // that.
        CaptureTestFixture::SetUp();
        capturer_.emplace(Capturer::openX11(server().displayName().c_str()));
    }
    const Capturer& capturer() const { return *capturer_; }

private:
    // Empty until SetUp, because opening it needs the display name of the running server.
    std::optional<Capturer> capturer_;
};

TEST_F(CapturerTest, EachCallTakesItsSurfaceAndRegion)
{
    TestWindow window = screen().createWindow({100, 100, 200, 150}, red);
    const WindowId id = window.get();
    const Monitor whole = capturer().monitors().at(0);
    struct Case {
        const char* name;
        std::function<Picture()> call;
        int width, height;
        std::int64_t redPixels;
    };
    // The window covers x 100 to 299 and y 100 to 249. The desktop region at (90, 90) thus meets
    // it in 10 columns and 20 rows, and the monitor region at (295, 245) in 5 by 5, or 25 pixels.
    // A window region counts from the window's own corner: from (190, 140) only 10 by 10 of the 50
    // by 50 are left, and the picture shrinks to that.
    const Case cases[] = {
        {"desktop", [&] { return capturer().desktop(); }, 1024, 768, 200 * 150},
        {"desktop region", [&] { return capturer().desktop({.region = Rect{90, 90, 20, 30}}); }, 20, 30, 10 * 20},
        {"window", [&] { return capturer().window(id); }, 200, 150, 200 * 150},
        {"window region past its corner",
         [&] { return capturer().window(id, {.region = Rect{190, 140, 50, 50}}); }, 10, 10, 100},
        {"monitor", [&] { return capturer().monitor(whole); }, 1024, 768, 200 * 150},
        {"monitor region", [&] { return capturer().monitor(whole, {.region = Rect{295, 245, 10, 10}}); }, 10, 10, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture picture = c.call();
        EXPECT_EQ(picture.width(), c.width);
        EXPECT_EQ(picture.height(), c.height);
        EXPECT_EQ(countColour(picture, opaque(red)), c.redPixels);
        // Red and background must add up to the whole picture, so a pixel of any third colour
        // fails here.
        EXPECT_EQ(countColour(picture, opaque(background)), std::int64_t{c.width} * c.height - c.redPixels);
    }
}

TEST_F(CapturerTest, ANewPictureGoesIntoTheMemoryOfOneTheCallerIsDoneWith)
{
    constexpr std::int64_t all = 1024 * 768;
    Picture picture = capturer().desktop();
    const std::uint32_t* memory = picture.pixels();
    // The screen turns from background to red, so the colour tells whether a picture still holds
    // the old capture or was written over.
    TestWindow window = screen().createWindow({0, 0, 1024, 768}, red);
    {
        // A second holder of the same pixels. The block ends its life before the next capture,
        // which may then take the memory.
        const Picture alsoHeld = picture;
        const Picture fresh = capturer().desktop({.reuse = &picture});
        EXPECT_EQ(picture.pixels(), memory) << "held elsewhere too: left as it was";
        EXPECT_NE(fresh.pixels(), memory);
        EXPECT_EQ(countColour(picture, opaque(background)), all);
        EXPECT_EQ(countColour(fresh, opaque(red)), all);
    }
    // 700 rows instead of 768: a somewhat smaller picture still goes into the old memory, and the
    // picture it came from is left null.
    Picture again = capturer().desktop({.region = Rect{0, 0, 1024, 700}, .reuse = &picture});
    EXPECT_TRUE(picture.isNull()) << "its memory was taken";
    EXPECT_EQ(again.pixels(), memory);
    EXPECT_EQ(countColour(again, opaque(red)), 1024 * 700);

    struct Case {
        const char* name;
        std::function<void(Picture*)> call;
    };
    const Capturer other = Capturer::openX11(server().displayName().c_str());
    Picture theirs = other.desktop();
    // None of these may touch the picture passed in. They run in turn on the same one, so each
    // relies on the case before having left it whole; the last ignores its argument and offers the
    // other capturer's picture instead.
    const Case untouched[] = {
        {"a capture that fails before the server writes",
         [&](Picture* reuse) { EXPECT_NE(errorOf([&] { capturer().desktop({.region = Rect{0, 0, 0, 1}, .reuse = reuse}); }), ""); }},
        {"a picture much smaller than the memory",
         [&](Picture* reuse) { EXPECT_NE(capturer().desktop({.region = Rect{0, 0, 10, 10}, .reuse = reuse}).pixels(), memory); }},
        {"another capturer's memory", [&](Picture*) {
             const std::uint32_t* theirMemory = theirs.pixels();
             EXPECT_NE(capturer().desktop({.reuse = &theirs}).pixels(), theirMemory);
             EXPECT_EQ(theirs.pixels(), theirMemory);
         }},
    };
    for (const Case& c : untouched) {
        SCOPED_TRACE(c.name);
        c.call(&again);
        EXPECT_EQ(again.pixels(), memory);
        EXPECT_EQ(countColour(again, opaque(red)), 1024 * 700);
    }
}

TEST_F(CapturerTest, ErrorsNameTheCall)
{
    const Monitor whole = capturer().monitors().at(0);
    struct Case {
        std::function<void()> call;
        const char* message;
    };
    // errorOf gives an empty string when nothing is thrown, so a call that wrongly succeeds fails
    // the comparison too.
    const Case cases[] = {
        {[&] { capturer().window(0); }, "window: 0 is not a window id"},
        {[&] { capturer().window(0x7ffffff0); }, "window: there is no window 0x7ffffff0"},
        {[&] { capturer().desktop({.region = Rect{0, 0, 0, 10}}); },
         "desktop: the region (0, 0, 0 x 10) has no size: its width and height must be positive"},
        {[&] { capturer().monitor(whole, {.region = Rect{2000, 0, 10, 10}}); },
         "monitor: the region (2000, 0, 10 x 10) lies wholly off the monitor (1024 x 768)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf(c.call), c.message);
}

TEST_F(CapturerTest, ListsTheScreenAsItsMonitor)
{
    const std::vector<Monitor> monitors = capturer().monitors();
    ASSERT_EQ(monitors.size(), 1u);
    EXPECT_EQ(monitors[0].area, (Rect{0, 0, 1024, 768}));
    EXPECT_FALSE(monitors[0].name.empty());
    EXPECT_EQ(capturer().backendName(), "X11 on " + server().displayName());
}

TEST_F(CapturerTest, DelayCallsBackWhileItWaits)
{
    int calls = 0;
    const auto start = std::chrono::steady_clock::now();
    // Only a lower bound is checked for the time, as a busy machine may take longer.
    const Picture picture = capturer().desktop({.delay = std::chrono::milliseconds(100),
                                                .whileWaiting = [&] { ++calls; }});
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    EXPECT_GE(calls, 1);
    EXPECT_EQ(picture.width(), 1024);
}

TEST_F(CapturerTest, PicturesConvertAndSave)
{
    // Three green columns in a region four wide: column 2 is the last green one and column 3 is
    // background, which catches swapped channels and shifted rows alike.
    TestWindow window = screen().createWindow({0, 0, 3, 2}, green);
    const Picture picture = capturer().desktop({.region = Rect{0, 0, 4, 2}});

    const QImage image = toQImage(picture);
    // constBits, because bits() would detach the image and so make the very copy this rules out.
    EXPECT_EQ(image.constBits(), reinterpret_cast<const uchar*>(picture.pixels())) << "no copy";
    EXPECT_EQ(image.pixel(2, 1), opaque(green));
    EXPECT_EQ(image.pixel(3, 1), opaque(background));

    const std::string path = ::testing::TempDir() + "capturer-test.png";
    picture.savePng(path);
    EXPECT_EQ(QImage(QString::fromStdString(path)).pixel(2, 1), opaque(green));
    std::remove(path.c_str());
    EXPECT_EQ(errorOf([&] { picture.saveBmp("/no/such/dir/x.bmp"); }),
              "saveBmp: cannot write /no/such/dir/x.bmp: No such file or directory");
}

TEST(Capturer, ADelayEndsWhenTheServerGoes)
{
    auto server = std::make_unique<XvfbServer>(XvfbServer::Options{.width = 320, .height = 200});
    const Capturer capturer = Capturer::openX11(server->displayName().c_str());
    // Declared after the capturer it uses, so it is destroyed first, and a future from std::async
    // waits for its thread then.
    auto waiting = std::async(std::launch::async, [&] {
        return errorOf([&] { capturer.desktop({.delay = std::chrono::seconds(60)}); });
    });
    // Gives the other thread time to get into its delay before the server goes.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server.reset();
    // Half of the 60 s delay: being ready by then means that the delay was cut short, not that it
    // ran out.
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "the delay runs on";
    EXPECT_EQ(waiting.get(), "desktop: the connection to the X server broke");
}

TEST(Capturer, OpenNamesWhatItCannotReach)
{
    EXPECT_EQ(errorOf([] { Capturer::openX11(":4711"); }), "open: cannot open the X display :4711");
    // The environment belongs to the whole process, so these variables are unset again at the end
    // for the tests that follow.
    setenv("TESSAGRAB_BACKEND", "carrier-pigeon", 1);
    EXPECT_EQ(errorOf([] { Capturer::open(); }),
              "open: TESSAGRAB_BACKEND is \"carrier-pigeon\"; it must be x11, wayland or portal");
    setenv("TESSAGRAB_BACKEND", "wayland", 1);
    setenv("WAYLAND_DISPLAY", "tessagrab-nowhere", 1);
    // rfind from position 0 matches at the start only: the message must begin this way, and what
    // follows is left open.
    EXPECT_EQ(errorOf([] { Capturer::open(); }).rfind("open: no Wayland compositor answers on tessagrab-nowhere", 0), 0u);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("TESSAGRAB_BACKEND");
}

} // namespace
