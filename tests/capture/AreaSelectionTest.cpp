/*
 * Plays short lists of user actions on an AreaSelection, with no X server or window. Small helper
 * functions turn a press, motion, release or key into a stored step; a table pairs such steps with
 * the state and rectangle they should lead to, and one parameterised test applies them in order to
 * a fresh selection. A separate test looks at the rectangle shown during a drag, before it is
 * accepted.
 */
#include "marking/AreaSelection.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace {

using tessagrab::AreaSelection;
using Button = AreaSelection::Button;
using Key = AreaSelection::Key;
using Point = AreaSelection::Point;
using tessagrab::Rect;
using State = AreaSelection::State;
using Step = std::function<void(AreaSelection&)>;

Step press(int x, int y, Button button = Button::Left)
{
    // Captured by value, because the step runs long after this function has returned.
    return [=](AreaSelection& s) { s.buttonPressed(button, {x, y}); };
}
// Points outside the surface are allowed and get clamped. A drag from 600, 400 to 900, -50 ends at
// 640, 0 and gives 600, 0 with 40 x 400; the limit is 640 rather than 639, so that the whole width
// can be marked.
Step moveTo(int x, int y)
{
    return [=](AreaSelection& s) { s.pointerMoved({x, y}); };
}
// A release has no position of its own: the last motion decides the corner. After moves to 5, 5
// and 7, 9 from 0, 0 the result is 7 x 9.
Step release(Button button = Button::Left)
{
    return [=](AreaSelection& s) { s.buttonReleased(button); };
}
// With shift an arrow moves the free corner by 10 instead of 1. From 120, 130, Right, shifted Down
// and shifted Left lead to 111, 140, which is 11 x 40 from the anchor at 100, 100.
Step key(Key k, bool shift = false)
{
    return [=](AreaSelection& s) { s.keyPressed(k, shift); };
}

struct Case {
    const char* name;
    // Matters when an arrow key starts the marking, since this point then becomes the anchor.
    // Cases that start with a press leave it at 0, 0.
    Point pointer; // where the pointer is when the marking starts
    std::vector<Step> steps;
    State state;
    // Set just for the cases that end in Done; the cancelled and idle ones expect no rectangle.
    std::optional<Rect> result;
};

class AreaSelectionCases : public ::testing::TestWithParam<Case> {};

// The surface is 640 x 480 in every case.
const Case cases[] = {
    {"DragDownRight", {}, {press(10, 20), moveTo(110, 70), release()}, State::Done, Rect{10, 20, 100, 50}},
    {"DragUpLeftNormalises", {}, {press(110, 70), moveTo(10, 20), release()}, State::Done, Rect{10, 20, 100, 50}},
    {"ReleaseKeepsLastMotion", {}, {press(0, 0), moveTo(5, 5), moveTo(7, 9), release()}, State::Done, Rect{0, 0, 7, 9}},
    {"ClampedToTheSurface", {}, {press(600, 400), moveTo(900, -50), release()}, State::Done, Rect{600, 0, 40, 400}},
    {"WholeSurface", {}, {press(-5, -5), moveTo(700, 700), release()}, State::Done, Rect{0, 0, 640, 480}},
    {"ClickWithoutDragCancels", {}, {press(50, 50), release()}, State::Cancelled, std::nullopt},
    {"DragBackToTheAnchorCancels", {}, {press(50, 50), moveTo(80, 90), moveTo(50, 50), release()}, State::Cancelled, std::nullopt},
    {"LineWithoutAreaCancels", {}, {press(50, 50), moveTo(150, 50), release()}, State::Cancelled, std::nullopt},
    {"EscapeWhileDragging", {}, {press(10, 10), moveTo(50, 50), key(Key::Escape)}, State::Cancelled, std::nullopt},
    {"EscapeWhileIdle", {}, {key(Key::Escape)}, State::Cancelled, std::nullopt},
    {"RightButtonWhileDragging", {}, {press(10, 10), moveTo(50, 50), press(50, 50, Button::Right)}, State::Cancelled, std::nullopt},
    {"RightButtonWhileIdle", {}, {press(10, 10, Button::Right)}, State::Cancelled, std::nullopt},
    {"MiddleButtonDoesNothing", {}, {press(10, 10, Button::Middle), moveTo(50, 50)}, State::Idle, std::nullopt},
    {"ArrowsMoveTheFreeCorner", {}, {press(100, 100), moveTo(120, 130), key(Key::Right), key(Key::Down, true), key(Key::Left, true), release()},
     State::Done, Rect{100, 100, 11, 40}},
    {"ArrowsStartAtThePointerWhenIdle", {300, 200}, {key(Key::Right, true), key(Key::Down, true), key(Key::Down), key(Key::Return)},
     State::Done, Rect{300, 200, 10, 11}},
    {"ArrowsCrossTheAnchor", {300, 200}, {key(Key::Right), key(Key::Down), key(Key::Left, true), key(Key::Up, true), key(Key::Return)},
     State::Done, Rect{291, 191, 9, 9}},
    {"ArrowsStopAtTheEdge", {635, 478}, {key(Key::Right, true), key(Key::Up, true), key(Key::Down, true), key(Key::Down, true), key(Key::Up), key(Key::Return)},
     State::Done, Rect{635, 478, 5, 1}},
    {"ReturnWhileIdleDoesNothing", {}, {key(Key::Return)}, State::Idle, std::nullopt},
    {"ReturnWithoutAreaCancels", {300, 200}, {key(Key::Right), key(Key::Left), key(Key::Return)}, State::Cancelled, std::nullopt},
    {"ReturnAcceptsWhileTheButtonIsDown", {}, {press(10, 10), moveTo(30, 40), key(Key::Return), moveTo(300, 300), release()},
     State::Done, Rect{10, 10, 20, 30}},
    {"NothingChangesOnceCancelled", {}, {key(Key::Escape), press(10, 10), moveTo(50, 50), release()}, State::Cancelled, std::nullopt},
    {"OtherKeysDoNothing", {}, {press(10, 10), key(Key::Other), moveTo(20, 20), release()}, State::Done, Rect{10, 10, 10, 10}},
    {"SecondLeftPressIsIgnored", {}, {press(10, 10), moveTo(20, 20), press(200, 200), release()}, State::Done, Rect{10, 10, 10, 10}},
};

TEST_P(AreaSelectionCases, EndsAsExpected)
{
    const Case& c = GetParam();
    // The size must stay 640 x 480, as the clamped results in the table depend on it.
    AreaSelection selection(640, 480, c.pointer);
    for (const Step& step : c.steps)
        step(selection);
    EXPECT_EQ(selection.state(), c.state);
    EXPECT_EQ(selection.result(), c.result);
    // Checked against the expected state, so a case that stays Idle also proves that the marking
    // goes on.
    EXPECT_EQ(selection.finished(), c.state == State::Done || c.state == State::Cancelled);
}

INSTANTIATE_TEST_SUITE_P(Marking, AreaSelectionCases, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Tells marked() from result(): the first follows the drag, the second stays empty until the user
// accepts.
TEST(AreaSelection, ShowsTheRectangleWhileDragging)
{
    AreaSelection selection(640, 480);
    EXPECT_EQ(selection.marked(), std::nullopt);
    selection.buttonPressed(Button::Left, {10, 10});
    EXPECT_EQ(selection.marked(), std::nullopt); // no area yet
    // From 10, 10 to 210, 160 makes 200 x 150.
    selection.pointerMoved({210, 160});
    EXPECT_EQ(selection.marked(), (Rect{10, 10, 200, 150}));
    EXPECT_EQ(selection.result(), std::nullopt); // not accepted yet
    // The label gives the corner and then the size, with two spaces between them. Dereferencing
    // relies on the motion above having given the rectangle an area.
    EXPECT_EQ(AreaSelection::labelText(*selection.marked()), "10, 10  200 x 150");
}

} // namespace
