// Captures and the marking on an output that is turned or flipped: the
// pictures show the layout as the user sees it, as grim shows it.
#include "VirtualPointer.h"
#include "WaylandTestFixture.h"

#include <gmock/gmock.h>

#include <linux/input-event-codes.h>

#include <future>

using namespace tessagrab;
using namespace tessagrab::testing;

namespace {

// A window of one colour off the output's centre, so that any turn shows.
struct SwayWithAWindow {
    static SwaySession::Options make()
    {
        return {.config = {"for_window [app_id=\"foot\"] floating enable, resize set 300 200, move position 60 150"}};
    }
};
using TurnedOutputTest = WaylandSuite<SwayWithAWindow>;

constexpr std::uint32_t magenta = 0xffff00ffu;

// Turns HEADLESS-1 and waits until a capture shows the layout that the
// turn makes, with the window at its place.
void turn(SwaySession& session, const std::string& transform, const Rect& expectedLayout)
{
    session.message({"output", "HEADLESS-1", "transform", transform});
    for (int attempt = 0;; ++attempt) {
        const auto monitors = Capturer::open().monitors();
        if (monitors.size() == 1 && monitors[0].area == expectedLayout
            && grimPicture(session, geometryOf({200, 250, 1, 1})).pixel(0, 0) == magenta)
            return;
        ASSERT_LT(attempt, 500) << "the output did not turn to " << transform;
        usleep(20000);
    }
}

// Compares ours with grim's at the same place until both agree: the
// background redraws at its own pace after a turn.
void expectSameAsGrim(const SwaySession& session, const std::optional<Rect>& region, const Rect& onScreen)
{
    Picture ours;
    for (int attempt = 0;; ++attempt) {
        ours = region ? Capturer::open().desktop({.region = *region}) : Capturer::open().desktop();
        if (samePixels(ours, grimPicture(session, geometryOf(onScreen))))
            return;
        if (attempt == 50)
            break;
        usleep(20000);
    }
    ADD_FAILURE() << "not what grim shows at " << geometryOf(onScreen) << ": " << ours.width() << " x "
                  << ours.height();
}

TEST_F(TurnedOutputTest, CapturesShowTheLayoutAsTheUserSeesIt)
{
    ChildProcess foot({"foot", "-o", "colors.background=ff00ff", "-o", "main.pad=0x0", "sleep", "60"},
                      {.environment = session().environment()});
    const Rect wide{0, 0, 1280, 720}, tall{0, 0, 720, 1280};
    const struct {
        const char* transform;
        Rect layout;
    } cases[] = {
        {"normal", wide},     {"90", tall},          {"180", wide},         {"270", tall},
        {"flipped", wide},    {"flipped-90", tall},  {"flipped-180", wide}, {"flipped-270", tall},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.transform);
        turn(session(), c.transform, c.layout);
        expectSameAsGrim(session(), std::nullopt, c.layout);
        // Across the window's corner, across the left edge into the window,
        // and across the right and bottom edges.
        expectSameAsGrim(session(), Rect{20, 100, 150, 120}, {20, 100, 150, 120});
        expectSameAsGrim(session(), Rect{-30, 140, 100, 50}, {0, 140, 70, 50});
        const Rect corner{c.layout.width - 50, c.layout.height - 30, 200, 100};
        expectSameAsGrim(session(), corner, {corner.x, corner.y, 50, 30});
    }
    turn(session(), "normal", wide);
}

TEST_F(TurnedOutputTest, MarkingOnATurnedOutputTakesWhatTheUserSaw)
{
    ChildProcess foot({"foot", "-o", "colors.background=ff00ff", "-o", "main.pad=0x0", "sleep", "60"},
                      {.environment = session().environment()});
    const Rect tall{0, 0, 720, 1280};
    turn(session(), "90", tall);
    // Across the window's right edge, low on the turned output.
    const Rect marked{300, 200, 200, 900};
    expectSameAsGrim(session(), std::nullopt, tall);
    const Picture before = grimPicture(session(), geometryOf(marked));

    VirtualPointer pointer(720, 1280);
    pointer.moveTo(700, 1260);
    auto marking = std::async(std::launch::async, [] { return Capturer::open().area(); });
    // The overlay dims the background, and shows the window dimmed where it was.
    for (int attempt = 0; grimPicture(session(), geometryOf({5, 5, 1, 1})).pixel(0, 0) != 0xff1d3752u; ++attempt) {
        ASSERT_LT(attempt, 500) << "the overlay did not show";
        usleep(10000);
    }
    const Picture shown = grimPicture(session());
    EXPECT_EQ(shown.pixel(200, 250), 0xff7f007fu);
    EXPECT_EQ(shown.pixel(720 - 1 - 200, 1280 - 1 - 250), 0xff1d3752u);
    pointer.moveTo(static_cast<int>(marked.x), static_cast<int>(marked.y));
    pointer.press(BTN_LEFT);
    pointer.moveTo(static_cast<int>(marked.right()), static_cast<int>(marked.bottom()));
    pointer.release(BTN_LEFT);
    ASSERT_EQ(marking.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const std::optional<Picture> picture = marking.get();
    ASSERT_TRUE(picture.has_value());
    EXPECT_TRUE(samePixels(*picture, before));
    turn(session(), "normal", {0, 0, 1280, 720});
}

} // namespace
