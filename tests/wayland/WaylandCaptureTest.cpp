/*
 * Checks desktop and region captures, the monitor list, the choice of backend and the clipboard
 * against one headless sway that the whole suite shares. Pictures are compared with what grim
 * takes of the same place, or with what wl-paste gets back once decoded. The session and the
 * process environment outlive each test, so a test that changes either has to leave it fit for the
 * next.
 */
#include "WaylandTestFixture.h"

#include <tessagrab/CaptureComponent.h>
#include <tessagrab/CaptureError.h>
#include <tessagrab/ClipboardOffer.h>

#include <gmock/gmock.h>

using namespace tessagrab;
using namespace tessagrab::testing;
using ::testing::HasSubstr;

namespace {

// Floating keeps foot from being tiled over the whole output: at 900, 450 with 300 x 200 it ends
// near 1200, 650, which leaves background on all sides.
struct PlainSway {
    static SwaySession::Options make()
    {
        return {.config = {"for_window [app_id=\"foot\"] floating enable, resize set 300 200, move position 900 450"}};
    }
};
using ScreenCopyTest = WaylandSuite<PlainSway>;

TEST_F(ScreenCopyTest, ChoosesTheWaylandBackendWhereACompositorAnswers)
{
    // The suite's setup forces the backend through this variable, so it has to go for open() to
    // choose by itself. It is set again before the checks, as later tests run in the same process.
    unsetenv("TESSAGRAB_BACKEND");
    const Capturer capturer = Capturer::open();
    setenv("TESSAGRAB_BACKEND", "wayland", 1);
    EXPECT_THAT(capturer.backendName(), HasSubstr("Wayland (wlroots screen-copy) on " + session().waylandDisplay()));
    EXPECT_THAT(capturer.backendName(), HasSubstr("sway"));
}

TEST_F(ScreenCopyTest, DesktopHasTheSamePixelsAsGrim)
{
    const Picture desktop = Capturer::open().desktop();
    ASSERT_EQ(desktop.width(), 1280);
    ASSERT_EQ(desktop.height(), 720);
    // A fixed colour at the centre, so that agreeing with grim on a blank picture is not enough.
    EXPECT_EQ(desktop.pixel(640, 360), 0xff3a6ea5u);
    EXPECT_TRUE(samePixels(desktop, grimPicture(session())));
}

TEST_F(ScreenCopyTest, RegionsAreCutToTheDesktopLikeOnX11)
{
    // A native window of one colour, so that the parts differ.
    ChildProcess window({"foot", "-o", "colors.background=ff00ff", "-o", "main.pad=0x0", "sleep", "60"},
                        {.environment = session().environment()});
    const Capturer capturer = Capturer::open();
    // The point is 100 right of and 100 below the window's configured corner, well inside it. With
    // 500 pauses of 20 ms the wait gives up after ten seconds at the earliest.
    for (int attempt = 0; capturer.desktop().pixel(1000, 550) != 0xffff00ffu; ++attempt) {
        ASSERT_LT(attempt, 500) << "foot did not show";
        usleep(20000);
    }
    struct Case {
        const char* name;
        Rect region;
        Rect onScreen;
    };
    // Each onScreen is the overlap with 1280 x 720: from -30 a width of 80 leaves 50 starting at
    // 0, and from 650 a height of 300 leaves 70.
    const Case cases[] = {
        {"inside", {850, 400, 200, 100}, {850, 400, 200, 100}},
        {"crossing the left edge", {-30, 100, 80, 40}, {0, 100, 50, 40}},
        {"crossing the top edge", {100, -10, 80, 40}, {100, 0, 80, 30}},
        {"crossing the right edge", {1200, 500, 200, 40}, {1200, 500, 80, 40}},
        {"crossing the bottom edge", {1100, 650, 100, 300}, {1100, 650, 100, 70}},
        {"one pixel", {1279, 719, 1, 1}, {1279, 719, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture part = capturer.desktop({.region = c.region});
        EXPECT_EQ(part.width(), c.onScreen.width);
        EXPECT_EQ(part.height(), c.onScreen.height);
        EXPECT_TRUE(samePixels(part, grimPicture(session(), geometryOf(c.onScreen))));
    }

    // Touching an edge is not overlap: x 1280 is the first column past the right edge, and -10
    // plus 10 ends just before column 0. Empty and negative sizes get a message of their own.
    const struct {
        Rect region;
        const char* message;
    } refused[] = {
        {{1280, 0, 10, 10}, "lies wholly off the desktop (1280 x 720)"},
        {{-10, -10, 10, 10}, "lies wholly off the desktop"},
        {{10, 10, 0, 10}, "has no size"},
        {{10, 10, 10, -1}, "has no size"},
    };
    for (const auto& c : refused) {
        try {
            capturer.desktop({.region = c.region});
            ADD_FAILURE() << "no error for " << geometryOf(c.region);
        } catch (const CaptureError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.message));
        }
    }
}

TEST_F(ScreenCopyTest, MonitorsAreTheOutputsInTheLayout)
{
    const auto monitors = Capturer::open().monitors();
    ASSERT_EQ(monitors.size(), 1u);
    EXPECT_EQ(monitors[0].name, "HEADLESS-1");
    // The outer parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(monitors[0].area, (Rect{0, 0, 1280, 720}));
    EXPECT_TRUE(monitors[0].primary);
}

// Gives the raw bytes of one type, or nothing when wl-paste fails, which callers read as "not on
// offer".
std::vector<std::uint8_t> paste(const SwaySession& session, const char* type)
{
    const auto result = ChildProcess::run({"wl-paste", "-n", "-t", type}, {.environment = session.environment()});
    if (result.exitStatus != 0)
        return {};
    return result.output;
}

TEST_F(ScreenCopyTest, ClipboardServesThePictureWhileTheOfferLives)
{
    const Capturer capturer = Capturer::open();
    const Picture picture = capturer.desktop({.region = Rect{10, 20, 120, 80}});
    {
        // The inner block sets the offer's lifetime: its destructor runs at the closing brace,
        // before the last paste.
        ClipboardOffer clipboard(capturer);
        clipboard.put(picture);
        std::string types;
        for (int attempt = 0; (types = ChildProcess::run({"wl-paste", "-l"}, {.environment = session().environment()})
                                           .text())
                                  .find("image/png") == std::string::npos;
             ++attempt) {
            ASSERT_LT(attempt, 500) << "the clipboard offers no picture";
            usleep(10000);
        }
        EXPECT_THAT(types, HasSubstr("image/bmp"));
        EXPECT_TRUE(samePixels(decodePng(paste(session(), "image/png")), picture));
        EXPECT_TRUE(samePixels(decodeBmp(paste(session(), "image/bmp")), picture));
        // Pasted again, the same.
        EXPECT_TRUE(samePixels(decodePng(paste(session(), "image/png")), picture));
    }
    // Asked once without polling, so the offer must be gone by the time the destructor returns.
    EXPECT_TRUE(paste(session(), "image/png").empty());
}

TEST_F(ScreenCopyTest, ComponentCopiesEachCaptureToTheClipboard)
{
    const auto component = createCaptureComponent();
    component->CopyToClipboard(Variant::boolean(true));
    const Picture desktop = component->CaptureDesktop().toPicture();
    std::vector<std::uint8_t> pasted;
    // Ends at the first picture that any paste gets, so it counts on the clipboard being empty
    // when the test starts.
    for (int attempt = 0; (pasted = paste(session(), "image/png")).empty(); ++attempt) {
        ASSERT_LT(attempt, 500) << "nothing on the clipboard";
        usleep(10000);
    }
    EXPECT_TRUE(samePixels(decodePng(pasted), desktop));
}

} // namespace
