/*
 * Checks captures of single windows, X windows by their id and the active one through sway, in a
 * headless sway with XWayland. Each test waits until the window is on screen, learns its place
 * from xwininfo or from sway's tree, and compares the capture with grim's picture of that place.
 * The last test covers the messages of calls that cannot succeed.
 */
#include "TestScreen.h"
#include "WaylandTestFixture.h"

#include <tessagrab/CaptureError.h>

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

using namespace tessagrab;
using namespace tessagrab::testing;
using ::testing::HasSubstr;

namespace {

// X windows have to float as well: tiled, sway would stretch them, and the fixed 240 x 160 that
// the first test expects would not hold.
struct SwayWithXWayland {
    static SwaySession::Options make()
    {
        return {.xwayland = true,
                .config = {"for_window [shell=\"xwayland\"] floating enable, move position 200 150",
                           "for_window [app_id=\"foot\"] floating enable, resize set 300 200, move position 900 450"}};
    }
};
using XWaylandWindowTest = WaylandSuite<SwayWithXWayland>;

// Opaque, as captured pixels carry 0xff in the top byte; the X window is created with the lower 24
// bits only, 0xd02020.
constexpr std::uint32_t red = 0xffd02020u;

// Waits until grim sees `colour` at layout pixel (x, y).
void waitForColour(const SwaySession& session, std::int64_t x, std::int64_t y, std::uint32_t colour)
{
    // Gives up after 500 pauses of 20 ms, ten seconds at the least. The failed assertion returns
    // from this helper only, so the calling test still runs on.
    for (int attempt = 0; grimPicture(session, geometryOf({x, y, 1, 1})).pixel(0, 0) != colour; ++attempt) {
        ASSERT_LT(attempt, 500) << "the window did not show";
        usleep(20000);
    }
}

TEST_F(XWaylandWindowTest, XWindowIsTakenAtItsXPositionInTheLayout)
{
    TestScreen screen(session().xDisplay());
    TestWindow window = screen.createWindow({0, 0, 240, 160}, red & 0xffffff);
    // sway moves the window to its place after the map: until then X has it at 0, 0.
    const auto xPlace = [&] {
        const auto placed = runCommand("xwininfo -display " + session().xDisplay() + " -id " + std::to_string(window.get())
                                       + " | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x \",\" y}'");
        // The command prints "x,y": for "200,150" the first stoll stops at the comma and gives
        // 200, the second starts behind it and gives 150. The size is not read but taken from
        // createWindow.
        return Rect{std::stoll(placed), std::stoll(placed.substr(placed.find(',') + 1)), 240, 160};
    };
    Rect inX = xPlace();
    for (int attempt = 0; inX.x == 0 && inX.y == 0; ++attempt) {
        ASSERT_LT(attempt, 500) << "sway did not place the window";
        usleep(20000);
        inX = xPlace();
    }
    // X knowing the place does not mean that the window is drawn there yet, so its centre, half of
    // 240 and half of 160, must turn red first.
    waitForColour(session(), inX.x + 120, inX.y + 80, red);

    const Capturer capturer = Capturer::open();
    const Picture picture = capturer.window(window.get());
    ASSERT_EQ(picture.width(), 240);
    ASSERT_EQ(picture.height(), 160);
    // All 38400 pixels must be red, so a capture by id holds no title bar, border or background.
    EXPECT_EQ(countColour(picture, red), 240 * 160);
    EXPECT_TRUE(samePixels(picture, grimPicture(session(), geometryOf(inX))));

    // The region is relative to the window and cut to it.
    const Picture corner = capturer.window(window.get(), {.region = Rect{200, 120, 100, 100}});
    // From 200, 120 only 240 - 200 = 40 columns and 160 - 120 = 40 rows are left of the 100 asked
    // for.
    EXPECT_EQ(corner.width(), 40);
    EXPECT_EQ(corner.height(), 40);
    EXPECT_TRUE(samePixels(corner, grimPicture(session(), geometryOf({inX.x + 200, inX.y + 120, 40, 40}))));

    // The X window has the focus: sway tells where it is, with its title bar and without.
    const Picture content = capturer.activeWindow(Frame::ClientOnly);
    EXPECT_TRUE(samePixels(content, picture));
    const auto [inSway, outer] = focusedPlace(session());
    // X and sway must agree on the place, or captures by id and of the active window would use
    // different coordinates.
    EXPECT_EQ(inSway, inX);
    EXPECT_TRUE(samePixels(capturer.activeWindow(Frame::Include), grimPicture(session(), geometryOf(outer))));
}

TEST_F(XWaylandWindowTest, NativeActiveWindowComesFromSwaysIpc)
{
    ChildProcess foot({"foot", "-o", "colors.background=ff00ff", "-o", "main.pad=0x0", "sleep", "60"},
                      {.environment = session().environment()});
    waitForColour(session(), 1000, 550, 0xffff00ffu);
    const auto [content, outer] = focusedPlace(session());
    // Without a title bar both frames would give the same picture, and the checks below could not
    // tell them apart.
    ASSERT_GT(outer.height, content.height);

    const Capturer capturer = Capturer::open();
    const Picture inside = capturer.activeWindow(Frame::ClientOnly);
    EXPECT_EQ(inside.width(), content.width);
    EXPECT_EQ(inside.height(), content.height);
    EXPECT_TRUE(samePixels(inside, grimPicture(session(), geometryOf(content))));
    EXPECT_TRUE(samePixels(capturer.activeWindow(Frame::Include), grimPicture(session(), geometryOf(outer))));
    // With the frame included, the region counts from the outer corner, so 10, 5 is measured from
    // the title bar's corner and not from the content's.
    const Picture part = capturer.activeWindow(Frame::Include, {.region = Rect{10, 5, 50, 40}});
    EXPECT_TRUE(samePixels(part, grimPicture(session(), geometryOf({outer.x + 10, outer.y + 5, 50, 40}))));
}

TEST_F(XWaylandWindowTest, ErrorsSayWhatIsMissing)
{
    const Capturer capturer = Capturer::open();
    // The calls are wrapped in lambdas so that each one throws inside the loop's try block. The id
    // 0x3fffff1 is expected padded to eight digits.
    const struct {
        const char* name;
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {"no such X window", [&] { capturer.window(0x3fffff1); }, "there is no window 0x03fffff1"},
        {"window id 0", [&] { capturer.window(0); }, "0 is not a window id"},
        {"no sway IPC",
         [&] {
             // Copied before unsetenv, after which the pointer from getenv may no longer be valid.
             const std::string socket = getenv("SWAYSOCK");
             unsetenv("SWAYSOCK");
             // activeWindow() is expected to throw, so a destructor puts the variable back while
             // the stack unwinds.
             struct Restore {
                 std::string socket;
                 ~Restore() { setenv("SWAYSOCK", socket.c_str(), 1); }
             } restore{socket};
             capturer.activeWindow();
         },
         "does not tell which window is active"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            ADD_FAILURE() << "no error";
        } catch (const CaptureError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.message));
        }
    }
}

} // namespace
