// Marking an area on the layer-shell overlay, driven through the
// compositor's virtual input: a virtual pointer of the test's own and wtype's
// virtual keyboard.
#include "VirtualPointer.h"
#include "WaylandTestFixture.h"

#include <gmock/gmock.h>

#include <linux/input-event-codes.h>

#include <functional>
#include <future>

using namespace tessagrab;
using namespace tessagrab::testing;

namespace {

struct PlainSway {
    static SwaySession::Options make()
    {
        return {.config = {"for_window [app_id=\"foot\"] floating enable, resize set 300 200, move position 450 250"}};
    }
};
using AreaMarkingTest = WaylandSuite<PlainSway>;

constexpr std::uint32_t background = 0xff3a6ea5u;
constexpr std::uint32_t dimmedBackground = 0xff1d3752u;

void waitForColour(const SwaySession& session, int x, int y, std::uint32_t colour, const char* what)
{
    std::uint32_t seen = 0;
    for (int attempt = 0; (seen = grimPicture(session, geometryOf({x, y, 1, 1})).pixel(0, 0)) != colour; ++attempt) {
        ASSERT_LT(attempt, 500) << what << ": " << std::hex << seen;
        usleep(10000);
    }
}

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
    waitForColour(session(), 550, 330, 0xffff00ffu, "foot did not show");

    struct Case {
        const char* name;
        std::function<void()> drive;
        std::optional<Rect> marked;
    };
    const Case cases[] = {
        {"drag", [&] {
             pointer.moveTo(100, 100);
             pointer.press(BTN_LEFT);
             pointer.moveTo(300, 250);
             pointer.release(BTN_LEFT);
         }, Rect{100, 100, 200, 150}},
        {"drag across the window", [&] {
             pointer.moveTo(600, 340);
             pointer.press(BTN_LEFT);
             pointer.moveTo(500, 300);
             pointer.release(BTN_LEFT);
         }, Rect{500, 300, 100, 40}},
        {"arrows with Shift, then Return", [&] {
             pointer.moveTo(400, 300);
             type(session(), {"-M", "shift", "-k", "Right", "-k", "Right", "-k", "Down", "-m", "shift", "-k", "Down",
                              "-k", "Return"});
         }, Rect{400, 300, 20, 11}},
        {"Escape while dragging", [&] {
             pointer.moveTo(100, 100);
             pointer.press(BTN_LEFT);
             pointer.moveTo(200, 200);
             type(session(), {"-k", "Escape"});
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
        const Picture before = grimPicture(session());
        auto marking = std::async(std::launch::async, [] { return Capturer::open().area(); });
        waitForColour(session(), 5, 5, dimmedBackground, "the overlay did not show");
        c.drive();
        ASSERT_EQ(marking.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        const std::optional<Picture> picture = marking.get();
        ASSERT_EQ(picture.has_value(), c.marked.has_value());
        if (c.marked) {
            EXPECT_EQ(picture->width(), c.marked->width);
            EXPECT_EQ(picture->height(), c.marked->height);
            const Picture expected = Picture::copyOf(static_cast<int>(c.marked->width),
                                                     static_cast<int>(c.marked->height), before.stride(),
                                                     before.row(static_cast<int>(c.marked->y)) + c.marked->x);
            EXPECT_TRUE(samePixels(*picture, expected));
        }
        // The overlay is gone.
        waitForColour(session(), 5, 5, background, "the overlay stayed");
    }
}

} // namespace
