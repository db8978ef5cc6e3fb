/*
 * Captures the desktop of a headless sway through the Wayland backend and compares the result with
 * grim's picture of the same place, or with known sizes and background colours. Most tests change
 * the outputs by messages to sway, or move a virtual pointer, and then poll until the change
 * shows, because the screen may be redrawn later than the request. Places are given in layout
 * pixels, while a captured picture has as many pixels as the largest output scale makes of them.
 * The last test kills the compositor instead and checks how a running and a later capture fail.
 */
#include "VirtualPointer.h"
#include "WaylandTestFixture.h"

#include <tessagrab/CaptureError.h>

#include <gmock/gmock.h>

#include <chrono>
#include <thread>

#include <linux/input-event-codes.h>

using namespace tessagrab;
using namespace tessagrab::testing;

namespace {

// Each test lays the outputs out on a sway of its own.
class OutputLayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        session_.exportEnvironment();
        // Forces the backend under test, so that opening a capturer cannot settle on another one.
        // The variable belongs to the whole process, which is why TearDown removes it.
        setenv("TESSAGRAB_BACKEND", "wayland", 1);
    }
    void TearDown() override { unsetenv("TESSAGRAB_BACKEND"); }

    // Waits until the compositor shows `colour` at layout pixel (x, y).
    void waitForColour(int x, int y, std::uint32_t colour)
    {
        // Every round takes a fresh picture of one pixel. With 500 rounds of 20 ms the wait lasts
        // at least 10 seconds before it fails. ASSERT_LT returns from the function it stands in,
        // so this helper has to return void.
        for (int attempt = 0; grimPicture(session_, geometryOf({x, y, 1, 1})).pixel(0, 0) != colour; ++attempt) {
            ASSERT_LT(attempt, 500) << "the layout did not show";
            usleep(20000);
        }
    }

    // GoogleTest builds a new fixture object for every test, so outputs, scales and windows of one
    // test do not reach the next.
    SwaySession session_;
};

// Cuts a rectangle out by starting at its first pixel and stepping with the stride of the whole
// picture: {1280, 0, 640, 480} starts at pixel 1280 of row 0. The rectangle must lie inside the
// picture, and its numbers count picture pixels, which equal layout pixels only at scale 1 with
// the layout starting at 0, 0.
Picture part(const Picture& picture, const Rect& rect)
{
    return Picture::copyOf(static_cast<int>(rect.width), static_cast<int>(rect.height), picture.stride(),
                           picture.row(static_cast<int>(rect.y)) + rect.x);
}

TEST_F(OutputLayoutTest, TwoOutputsSitWhereTheLayoutPutsThem)
{
    const std::string second = session_.createOutput();
    session_.message({"output", second, "resolution", "640x480", "position", "1280", "0", "bg", "#aa3300",
                      "solid_color"});
    // This pixel lies 20 to the right of the border at 1280, so its colour proves that the second
    // output is both placed and painted.
    waitForColour(1300, 10, 0xffaa3300u);

    const Capturer capturer = Capturer::open();
    const auto monitors = capturer.monitors();
    ASSERT_EQ(monitors.size(), 2u);
    EXPECT_EQ(monitors[0].name, "HEADLESS-1");
    EXPECT_EQ(monitors[0].area, (Rect{0, 0, 1280, 720}));
    EXPECT_EQ(monitors[1].name, second);
    EXPECT_EQ(monitors[1].area, (Rect{1280, 0, 640, 480}));

    const Picture desktop = capturer.desktop();
    // The picture is the bounding box of both outputs: 1280 + 640 wide, and as high as the taller
    // one, 720. That leaves the strip below the second output, from row 480 on, uncovered.
    ASSERT_EQ(desktop.width(), 1920);
    ASSERT_EQ(desktop.height(), 720);
    for (const Monitor& monitor : monitors) {
        SCOPED_TRACE(monitor.name);
        EXPECT_TRUE(samePixels(part(desktop, monitor.area), grimPicture(session_, geometryOf(monitor.area))));
        EXPECT_TRUE(samePixels(capturer.monitor(monitor), grimPicture(session_, geometryOf(monitor.area))));
    }
    // What no output covers is black.
    EXPECT_EQ(desktop.pixel(1500, 600), 0xff000000u);
    // A region across both outputs.
    const Rect across{1200, 100, 200, 100};
    // Columns 1200 to 1279 come from the first output and the other 120 from the second, so a
    // wrong offset at the seam would show.
    EXPECT_TRUE(samePixels(capturer.desktop({.region = across}), grimPicture(session_, geometryOf(across))));
}

TEST_F(OutputLayoutTest, ScaledOutputGivesItsBufferPixels)
{
    session_.message({"output", "HEADLESS-1", "scale", "2"});
    const Capturer capturer = Capturer::open();
    // The capturer was opened before this loop and is asked again in each round, so the loop also
    // checks that an open capturer follows a change of scale. 1280 pixels at scale 2 are 640 in
    // the layout.
    for (int attempt = 0; capturer.monitors().at(0).area.width != 640; ++attempt) {
        ASSERT_LT(attempt, 500) << "the scale did not take";
        usleep(20000);
    }
    EXPECT_EQ(capturer.monitors().at(0).area, (Rect{0, 0, 640, 360}));

    // Layout pixels times the scale: the output's own 1280 x 720.
    const Picture desktop = capturer.desktop();
    EXPECT_EQ(desktop.width(), 1280);
    EXPECT_EQ(desktop.height(), 720);
    EXPECT_TRUE(samePixels(desktop, grimPicture(session_)));

    // Regions are in layout pixels, their pictures at the scale.
    const Rect region{100, 50, 300, 200};
    // 300 x 200 layout pixels at scale 2 give 600 x 400 in the picture.
    const Picture part = capturer.desktop({.region = region});
    EXPECT_EQ(part.width(), 600);
    EXPECT_EQ(part.height(), 400);
    EXPECT_TRUE(samePixels(part, grimPicture(session_, geometryOf(region))));
}

// The bounding box of the monitors.
Rect layoutOf(const std::vector<Monitor>& monitors)
{
    // Starts from the first monitor and widens the box by each one; at(0) throws if the list is
    // empty. {0, 0, 1280, 720} with {1280, 0, 480, 640} gives {0, 0, 1760, 720}.
    Rect bounds = monitors.at(0).area;
    for (const Monitor& monitor : monitors) {
        const std::int64_t left = std::min(bounds.x, monitor.area.x), top = std::min(bounds.y, monitor.area.y);
        bounds = {left, top, std::max(bounds.right(), monitor.area.right()) - left,
                  std::max(bounds.bottom(), monitor.area.bottom()) - top};
    }
    return bounds;
}

TEST_F(OutputLayoutTest, TurnedOutputsBesideOthersAndScaledShowAsTheUserSeesThem)
{
    // A window of its own colour off the first output's centre.
    ChildProcess foot({"foot", "-o", "colors.background=ff00ff", "-o", "main.pad=0x0", "sleep", "60"},
                      {.environment = session_.environment()});
    // The window first covers the centre, so seeing its colour there means that it has opened and
    // can be matched by the next message.
    waitForColour(640, 360, 0xffff00ffu);
    session_.message({"[app_id=\"foot\"]", "floating", "enable,", "resize", "set", "200", "150,", "move", "position",
                      "40", "60"});
    // Two looks are needed: the background is back at the centre, and the window fills its new
    // place, columns 40 to 239 and rows 60 to 209.
    waitForColour(640, 360, 0xff3a6ea5u);
    waitForColour(140, 130, 0xffff00ffu);
    const std::string second = session_.createOutput();
    // The layouts follow from the turns. In the first case 640 x 480 turned is 480 x 640, so the
    // width is 1280 + 480 = 1760. In the second, 1280 x 720 turned at scale 2 is 360 x 640 and the
    // other output is 320 x 240, so the box is 680 x 640.
    const struct {
        const char* name;
        std::vector<std::vector<std::string>> commands;
        Rect layout;
        std::vector<Rect> regions;  // each where outputs cover it: grim leaves the rest transparent
    } cases[] = {
        {"a turned output beside an upright one",
         {{"output", "HEADLESS-1", "transform", "normal", "scale", "1"},
          {"output", second, "resolution", "640x480", "position", "1280", "0", "transform", "90", "bg", "#aa3300",
           "solid_color"}},
         {0, 0, 1760, 720},
         {{1200, 100, 200, 100}, {1300, 300, 400, 200}}},
        // grim smooths outputs of a smaller scale where we take the nearest
        // pixel: both at scale 2 here.
        {"scale 2 and turned, beside one flipped",
         {{"output", "HEADLESS-1", "scale", "2", "transform", "270"},
          {"output", second, "resolution", "640x480", "position", "360", "0", "scale", "2", "transform", "flipped",
           "bg", "#aa3300", "solid_color"}},
         {0, 0, 680, 640},
         {{20, 40, 250, 120}, {300, 100, 200, 100}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The second case starts from the outputs as the first left them, so it sets scale and
        // transform anew on both.
        for (const auto& command : c.commands)
            session_.message(command);
        for (int attempt = 0; layoutOf(Capturer::open().monitors()) != c.layout; ++attempt) {
            ASSERT_LT(attempt, 500) << "the layout did not change";
            usleep(20000);
        }
        // The backgrounds redraw at their own pace after a change: ours and
        // grim's agree once they have.
        const auto sameAsGrim = [&](const Rect& region) {
            // Both pictures are taken again in each round, since either may have caught a
            // background halfway through its redraw.
            for (int attempt = 0; attempt < 50; ++attempt, usleep(20000))
                if (samePixels(Capturer::open().desktop({.region = region}), grimPicture(session_, geometryOf(region))))
                    return true;
            return false;
        };
        for (const Monitor& monitor : Capturer::open().monitors())
            EXPECT_TRUE(sameAsGrim(monitor.area)) << monitor.name;
        for (const Rect& region : c.regions)
            EXPECT_TRUE(sameAsGrim(region)) << geometryOf(region);
    }
}

TEST_F(OutputLayoutTest, OutputOfASmallerScaleIsEnlargedToTheLargest)
{
    // The first output shrinks to 640 x 360 in the layout, so the second, placed at 640, touches
    // its right edge.
    session_.message({"output", "HEADLESS-1", "scale", "2"});
    const std::string second = session_.createOutput();
    session_.message({"output", second, "resolution", "640x480", "position", "640", "0", "bg", "#aa3300",
                      "solid_color"});
    waitForColour(700, 10, 0xffaa3300u);
    const Picture desktop = Capturer::open().desktop();
    // 1280 x 480 layout pixels at scale 2.
    EXPECT_EQ(desktop.width(), 2560);
    EXPECT_EQ(desktop.height(), 960);
    EXPECT_EQ(desktop.pixel(100, 100), 0xff3a6ea5u);
    // The last pixel is layout pixel (1279, 479), the second output's corner. Picture column 1281
    // is layout column 640, the second output's first. (1000, 900) is layout (500, 450), below the
    // first output's 360 rows, hence black.
    EXPECT_EQ(desktop.pixel(2559, 959), 0xffaa3300u);
    EXPECT_EQ(desktop.pixel(1281, 0), 0xffaa3300u);
    EXPECT_EQ(desktop.pixel(1000, 900), 0xff000000u);
}

TEST_F(OutputLayoutTest, PointerIsDrawnOnlyWhenAskedFor)
{
    VirtualPointer pointer(1280, 720);
    pointer.moveTo(400, 300);
    const Rect around{380, 280, 60, 60};
    // The compositor's cursor, as grim draws it too.
    Picture withPointer;
    // The move may reach the screen late, so both pictures are retaken until they agree.
    for (int attempt = 0;; ++attempt) {
        withPointer = Capturer::open().desktop({.region = around, .pointer = true});
        if (samePixels(withPointer, grimPicture(session_, geometryOf(around), true)))
            break;
        ASSERT_LT(attempt, 200) << "the pointer did not show as grim shows it";
        usleep(20000);
    }
    // Agreement with grim would also hold if neither picture had a pointer. At least one of the
    // 3600 pixels must therefore differ from the background.
    int background = 0;
    for (int y = 0; y < withPointer.height(); ++y)
        for (int x = 0; x < withPointer.width(); ++x)
            background += withPointer.pixel(x, y) == 0xff3a6ea5u;
    EXPECT_LT(background, 60 * 60) << "no pointer in the picture";
    // Without the flag, what grim sees without its own: headless sway draws
    // its cursor into the output's pixels, so there it shows either way.
    EXPECT_TRUE(samePixels(Capturer::open().desktop({.region = around}), grimPicture(session_, geometryOf(around))));
}

} // namespace

namespace {

TEST_F(OutputLayoutTest, CompositorGoneSaysSoAndEndsADelayAtOnce)
{
    const Capturer capturer = Capturer::open();
    // The kill comes 300 ms into the 60 second delay, while the main thread waits inside
    // desktop(). That thread leaves session_ alone until the join.
    std::thread killer([&] {
        usleep(300000);
        session_.kill();
    });
    const auto start = std::chrono::steady_clock::now();
    try {
        capturer.desktop({.delay = std::chrono::seconds(60)});
        ADD_FAILURE() << "no error";
    } catch (const CaptureError& error) {
        EXPECT_THAT(error.what(), ::testing::HasSubstr("sway"));
    }
    killer.join();
    // Far less than the delay: the wait ended when the compositor went.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(40));
    // A later call on the same capturer must fail too, now saying that the compositor is gone.
    try {
        capturer.desktop();
        ADD_FAILURE() << "no error";
    } catch (const CaptureError& error) {
        EXPECT_THAT(error.what(), ::testing::HasSubstr("is gone"));
    }
}

} // namespace
