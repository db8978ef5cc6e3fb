// Marking an area on the layer-shell overlay, driven through the
// compositor's virtual input: a virtual pointer of the test's own and wtype's
// virtual keyboard.
#include "VirtualPointer.h"
#include "WaylandTestFixture.h"

#include <gmock/gmock.h>

#include <linux/input-event-codes.h>

#include <functional>
#include <future>

#include <sys/stat.h>

using namespace tessagrab;
using namespace tessagrab::testing;

namespace {

// WaylandSuite takes the session's options from make(). The floating foot window covers x 450 to
// 749 and y 250 to 449, which the coordinates in the tests rely on: (550, 330) lies inside it, (5,
// 5) on bare background.
struct PlainSway {
    static SwaySession::Options make()
    {
        return {.config = {"for_window [app_id=\"foot\"] floating enable, resize set 300 200, move position 450 250",
                           // Held keys repeat after half a second, 20 times a second.
                           "input type:keyboard repeat_delay 500", "input type:keyboard repeat_rate 20"}};
    }
};
using AreaMarkingTest = WaylandSuite<PlainSway>;

constexpr std::uint32_t background = 0xff3a6ea5u;
// The background with each channel halved and rounded down: 3a to 1d, 6e to 37, a5 to 52. Seeing
// it at a background pixel means that the overlay is up.
constexpr std::uint32_t dimmedBackground = 0xff1d3752u;

// Takes a one-pixel picture again and again until the colour matches, with 500 tries and 10 ms
// between them, so at least five seconds. A fatal assertion leaves just this function: the failure
// is recorded, but the caller goes on.
void waitForColour(const SwaySession& session, int x, int y, std::uint32_t colour, const char* what)
{
    std::uint32_t seen = 0;
    for (int attempt = 0; (seen = grimPicture(session, geometryOf({x, y, 1, 1})).pixel(0, 0)) != colour; ++attempt) {
        ASSERT_LT(attempt, 500) << what << ": " << std::hex << seen;
        usleep(10000);
    }
}

// The keys are wtype's arguments: -M and -m press and release a modifier, -P and -p a key, -k taps
// a key, and -s sleeps for some milliseconds.
void type(const SwaySession& session, std::vector<std::string> keys)
{
    // A pause first: the overlay takes the new keyboard's keymap before the keys come.
    std::vector<std::string> command{"wtype", "-s", "400"};
    command.insert(command.end(), keys.begin(), keys.end());
    ASSERT_EQ(ChildProcess::run(command, {.environment = session.environment()}).exitStatus, 0);
}

TEST_F(AreaMarkingTest, MarksAndCancelsLikeOnX11)
{
    VirtualPointer pointer(1280, 720);
    pointer.moveTo(1200, 700);
    // A window of its own colour, so that the marked part is not all background.
    ChildProcess foot({"foot", "-o", "colors.background=ff00ff", "-o", "main.pad=0x0", "sleep", "60"},
                      {.environment = session().environment()});
    // The window must be on screen before the reference pictures are taken, or they would lack it.
    waitForColour(session(), 550, 330, 0xffff00ffu, "foot did not show");

    struct Case {
        const char* name;
        std::function<void()> drive;
        std::optional<Rect> marked;
    };
    // A case without a rectangle expects the marking to be cancelled, with no picture returned.
    const Case cases[] = {
        {"drag", [&] {
             pointer.moveTo(100, 100);
             pointer.press(BTN_LEFT);
             pointer.moveTo(300, 250);
             pointer.release(BTN_LEFT);
         }, Rect{100, 100, 200, 150}},
        {"drag across the window", [&] {
             // Dragged up and to the left, so the end point becomes the top left corner: 600 - 500
             // = 100 wide, 340 - 300 = 40 high.
             pointer.moveTo(600, 340);
             pointer.press(BTN_LEFT);
             pointer.moveTo(500, 300);
             pointer.release(BTN_LEFT);
         }, Rect{500, 300, 100, 40}},
        {"arrows with Shift, then Return", [&] {
             // The keyboard marking starts at the pointer. Two Shift+Right make 20 of width;
             // Shift+Down and a bare Down make 10 + 1 = 11 of height.
             pointer.moveTo(400, 300);
             type(session(), {"-M", "shift", "-k", "Right", "-k", "Right", "-k", "Down", "-m", "shift", "-k", "Down",
                              "-k", "Return"});
         }, Rect{400, 300, 20, 11}},
        {"Escape while dragging", [&] {
             pointer.moveTo(100, 100);
             pointer.press(BTN_LEFT);
             pointer.moveTo(200, 200);
             type(session(), {"-k", "Escape"});
             // Escape has already ended the marking; the button is let go so that the next case
             // does not start with it held.
             pointer.release(BTN_LEFT);
         }, std::nullopt},
        {"right button", [&] { pointer.click(BTN_RIGHT); }, std::nullopt},
        {"click without a drag", [&] {
             pointer.moveTo(700, 500);
             pointer.click(BTN_LEFT);
         }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pointer.moveTo(1200, 700);
        // Taken before the overlay dims the screen, since the marked picture must show the
        // undimmed pixels.
        const Picture before = grimPicture(session());
        // area() blocks until the marking ends, so it runs on another thread while this one plays
        // the user.
        auto marking = std::async(std::launch::async, [] { return Capturer::open().area(); });
        // Input sent before the overlay is up would miss it.
        waitForColour(session(), 5, 5, dimmedBackground, "the overlay did not show");
        c.drive();
        ASSERT_EQ(marking.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        const std::optional<Picture> picture = marking.get();
        ASSERT_EQ(picture.has_value(), c.marked.has_value());
        if (c.marked) {
            EXPECT_EQ(picture->width(), c.marked->width);
            EXPECT_EQ(picture->height(), c.marked->height);
            // Cuts the marked part out of the full picture: the start moves to the rectangle's
            // corner, and the full picture's stride leads from row to row.
            const Picture expected = Picture::copyOf(static_cast<int>(c.marked->width),
                                                     static_cast<int>(c.marked->height), before.stride(),
                                                     before.row(static_cast<int>(c.marked->y)) + c.marked->x);
            EXPECT_TRUE(samePixels(*picture, expected));
        }
        // The overlay is gone.
        waitForColour(session(), 5, 5, background, "the overlay stayed");
    }
}

// Marks with the keyboard alone from (400, 300) and returns the picture's size.
std::pair<int, int> markWithKeys(const SwaySession& session, VirtualPointer& pointer, std::vector<std::string> keys)
{
    pointer.moveTo(400, 300);
    auto marking = std::async(std::launch::async, [] { return Capturer::open().area(); });
    waitForColour(session, 5, 5, dimmedBackground, "the overlay did not show");
    type(session, std::move(keys));
    // Throws because gtest's fatal assertions cannot be used in a function that returns a value.
    if (marking.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
        throw std::runtime_error("the marking did not end");
    const std::optional<Picture> picture = marking.get();
    waitForColour(session, 5, 5, background, "the overlay stayed");
    // A cancelled marking gives 0 by 0.
    return picture ? std::pair{picture->width(), picture->height()} : std::pair{0, 0};
}

TEST_F(AreaMarkingTest, HeldArrowsNudgeAgainAtTheKeyboardsRepeatRate)
{
    // Two seconds of holding leave about 1.5 after the delay, so some 30 repeats at 20 a second.
    // The exact count depends on timing, so the widths are only checked to exceed a single step.
    VirtualPointer pointer(1280, 720);
    // Shift nudges by 10, a bare arrow by 1; Shift+Down makes the height 10.
    const auto held = markWithKeys(session(), pointer, {"-M", "shift", "-k", "Down", "-P", "Right", "-s", "2000", "-p",
                                                        "Right", "-m", "shift", "-k", "Return"});
    EXPECT_EQ(held.second, 10);
    EXPECT_GT(held.first, 10) << "Shift+Right did not repeat";
    // Right is released before Shift, so all its steps are 10 wide.
    EXPECT_EQ(held.first % 10, 0);

    const auto bare = markWithKeys(session(), pointer, {"-M", "shift", "-k", "Down", "-m", "shift", "-P", "Right", "-s",
                                                        "2000", "-p", "Right", "-k", "Return"});
    EXPECT_EQ(bare.second, 10);
    EXPECT_GT(bare.first, 1) << "Right did not repeat";

    // Released before the delay: one step.
    const auto tapped = markWithKeys(session(), pointer, {"-M", "shift", "-k", "Down", "-P", "Right", "-p", "Right",
                                                          "-m", "shift", "-k", "Return"});
    EXPECT_EQ(tapped, (std::pair{10, 10}));
}

TEST_F(AreaMarkingTest, ALetterPressedWhileAnArrowIsHeldEndsItsRepeat)
{
    VirtualPointer pointer(1280, 720);
    // Returns the width alone. Shift is released before the given keys, so a bare Right adds one
    // pixel a step and the width counts the steps.
    const auto heldFor = [&](std::vector<std::string> keys) {
        std::vector<std::string> all{"-M", "shift", "-k", "Down", "-m", "shift"};
        all.insert(all.end(), keys.begin(), keys.end());
        all.insert(all.end(), {"-k", "Return"});
        return markWithKeys(session(), pointer, all).first;
    };
    // Expected are about 1 + 10 = 11 steps for one second and 1 + 30 = 31 for two, given the 500
    // ms delay.
    const int oneSecond = heldFor({"-P", "Right", "-s", "1000", "-p", "Right"});
    const int twoSeconds = heldFor({"-P", "Right", "-s", "2000", "-p", "Right"});
    // Right held for two seconds, with "a" pressed after the first.
    const int letterAfterOne = heldFor({"-P", "Right", "-s", "1000", "-P", "a", "-s", "1000", "-p", "a", "-p", "Right"});
    ASSERT_GT(twoSeconds, oneSecond + 10) << "the repeat rate is too low for this test";
    // With the repeat ended by the letter, the width stays near 11 rather than 31. The margin of 5
    // steps allows for 250 ms of jitter.
    EXPECT_LT(letterAfterOne, twoSeconds - 5);
    EXPECT_LE(letterAfterOne, oneSecond + 5);
}

struct SwayWithoutRepeat {
    static SwaySession::Options make() { return {.config = {"input type:keyboard repeat_rate 0"}}; }
};
using NoKeyRepeatTest = WaylandSuite<SwayWithoutRepeat>;

TEST_F(NoKeyRepeatTest, HeldArrowsNudgeOnceWhereTheKeyboardDoesNotRepeat)
{
    VirtualPointer pointer(1280, 720);
    const auto held = markWithKeys(session(), pointer, {"-M", "shift", "-k", "Down", "-P", "Right", "-s", "1500", "-p",
                                                        "Right", "-m", "shift", "-k", "Return"});
    // One Shift step each way, although Right was held for 1.5 seconds.
    EXPECT_EQ(held, (std::pair{10, 10}));
}

TEST_F(AreaMarkingTest, PointerIsACrosshairWhereTheCursorThemeHasOne)
{
    VirtualPointer pointer(1280, 720);
    // Centred on (600, 400), where the pointer is put once the overlay shows.
    const Rect aroundPointer{580, 380, 40, 40};
    // The pointer over the overlay, and then a drag that still marks.
    const auto markAndLook = [&](const std::function<bool(const Picture&)>& looksRight) {
        pointer.moveTo(1200, 700);
        auto marking = std::async(std::launch::async, [] { return Capturer::open().area(); });
        waitForColour(session(), 5, 5, dimmedBackground, "the overlay did not show");
        pointer.moveTo(600, 400);
        Picture seen;
        for (int attempt = 0; !looksRight(seen = grimPicture(session(), geometryOf(aroundPointer))); ++attempt) {
            // Not fatal, as the lambda returns a picture; leaving the loop lets the drag below
            // still end the marking.
            if (attempt == 200) {
                ADD_FAILURE() << "the pointer did not look as it should";
                break;
            }
            usleep(10000);
        }
        pointer.press(BTN_LEFT);
        pointer.moveTo(700, 450);
        pointer.release(BTN_LEFT);
        EXPECT_EQ(marking.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        const std::optional<Picture> picture = marking.get();
        EXPECT_TRUE(picture && picture->width() == 100 && picture->height() == 50);
        waitForColour(session(), 5, 5, background, "the overlay stayed");
        return seen;
    };
    // No theme to be found: the compositor's own pointer stays.
    const std::string noThemes = session().folder() + "/no-cursor-themes";
    mkdir(noThemes.c_str(), 0755);
    // Set in this process, where the overlay looks for its cursor theme, and before the marking
    // thread starts.
    setenv("XCURSOR_PATH", noThemes.c_str(), 1);
    // The area under the pointer is evenly dimmed background, so one differing pixel shows that a
    // pointer is drawn.
    const Picture plain = markAndLook([](const Picture& seen) {
        for (int y = 0; y < seen.height(); ++y)
            for (int x = 0; x < seen.width(); ++x)
                if (seen.pixel(x, y) != dimmedBackground)
                    return true;
        return false;
    });
    unsetenv("XCURSOR_PATH");
    // The theme's crosshair instead.
    setenv("XCURSOR_THEME", "Adwaita", 1);
    // The picture with the compositor's own pointer is the reference from which this one must
    // differ.
    markAndLook([&](const Picture& seen) { return !samePixels(seen, plain); });
    unsetenv("XCURSOR_THEME");
}

} // namespace
