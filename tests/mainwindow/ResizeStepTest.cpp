/*
 * Runs the resize step against a fake window and compares the settings it makes, their order and
 * their nesting with a table. The step reads and sets sizes through the ResizableWindow interface;
 * a setter that changes the outer size raises the resize event again, so the step runs inside
 * itself. The fake logs each setting, indented by depth, and each table row gives the expected log
 * and final size.
 */
#include "ResizeStep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace {

using tessagrab::ResizableWindow;
using tessagrab::TwipsSize;
using State = ResizableWindow::State;

// The width is not a multiple of 15 twips, so a window can't hold it exactly: 6500 / 15 is 433.33.
// The height is exactly 200 pixels.
constexpr TwipsSize minimum{6500, 3000};
constexpr float twipsPerPixel = 15;

// A window that takes whole pixels, raises the resize event again, nested,
// whenever a setting changes its size, and logs every setting with the depth
// of the run that made it.
class FakeWindow : public ResizableWindow {
public:
    FakeWindow(State state, TwipsSize size, TwipsSize screen = {19200, 12000})
        : state_(state), size_(size), screen_(screen) {}

    // The outermost run has depth 1, which gives no indent. Setters must be called from within a
    // run, since record() subtracts one from the depth.
    void resizeEvent()
    {
        ++depth_;
        tessagrab::runResizeStep(*this, minimum);
        --depth_;
    }

    State windowState() const override { return state_; }
    float outerWidth() const override { return size_.width; }
    float outerHeight() const override { return size_.height; }
    void setOuterWidth(float twips) override { set(size_.width, twips, "width"); }
    void setOuterHeight(float twips) override { set(size_.height, twips, "height"); }
    // Only logged: the picture's height leaves the outer size alone and raises no event.
    void setPictureHeight(float twips) override { record("picture", twips); }
    TwipsSize screenSize() const override { return screen_; }

    std::vector<std::string> log;
    TwipsSize size() const { return size_; }

private:
    void set(float& side, float twips, const char* what)
    {
        // Logged before the event is raised, so the lines of the nested run follow the setting
        // that caused it.
        record(what, twips);
        const float whole = std::round(twips / twipsPerPixel) * twipsPerPixel;
        // The rounded value is compared, not the requested one. At 6495 a request for 6500 rounds
        // back to 6495 and the nesting ends; comparing 6500 itself would recurse without end. The
        // new side is stored first, so the nested run sees it.
        if (whole != side) {
            side = whole;
            resizeEvent();
        }
    }
    void record(const char* what, float twips)
    {
        log.push_back(std::string(2 * (depth_ - 1), ' ') + what + " " + std::to_string(std::lround(twips)));
    }

    State state_;
    TwipsSize size_;
    TwipsSize screen_;
    int depth_ = 0;
};

struct Case {
    const char* name;
    State state;
    TwipsSize size;
    // With a 3000 by 1500 window on a 4800 by 2400 screen, the first run sets width 4800, the
    // nested one height 2400, and the third only the picture. Each outer run then finds the height
    // already raised and sets just the picture, so sizes must be read afresh after a setting.
    std::vector<std::string> log;  // the settings, indented by nesting
    TwipsSize end;
    // Last and with a default, so that rows for an ordinary screen can leave it out.
    TwipsSize screen = {19200, 12000};
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of its raw
// bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class ResizeStep : public ::testing::TestWithParam<Case> {};

TEST_P(ResizeStep, SetsSizesInOrderAndAlwaysThePictureHeight)
{
    const Case& c = GetParam();
    FakeWindow window(c.state, c.size, c.screen);
    window.resizeEvent();
    EXPECT_EQ(window.log, c.log);
    EXPECT_EQ(window.size().width, c.end.width);
    EXPECT_EQ(window.size().height, c.end.height);
}

// 433 whole pixels are 6495 twips: a nested run sets 6500 again, which
// leaves the size as it is and raises no further event.
INSTANTIATE_TEST_SUITE_P(
    Table, ResizeStep,
    ::testing::Values(
        Case{"LargeEnough", State::Normal, {9000, 6000}, {"picture 6000"}, {9000, 6000}},
        Case{"ExactlyAtTheMinimumIsLeftAlone", State::Normal, {6500, 3000}, {"picture 3000"}, {6500, 3000}},
        Case{"TooNarrow", State::Normal, {6000, 6000},
             {"width 6500", "  width 6500", "  picture 6000", "picture 6000"}, {6495, 6000}},
        Case{"TooLow", State::Normal, {9000, 1500},
             {"height 3000", "  picture 3000", "picture 3000"}, {9000, 3000}},
        Case{"TooNarrowAndTooLowWidthFirst", State::Normal, {3000, 1500},
             {"width 6500",
              "  width 6500",
              "  height 3000",
              "    width 6500",
              "    picture 3000",
              "  picture 3000",
              "picture 3000"},
             {6495, 3000}},
        Case{"MinimisedChangesNoSize", State::Minimised, {2400, 450}, {"picture 450"}, {2400, 450}},
        Case{"MaximisedOnAnOrdinaryScreen", State::Maximised, {19200, 11400}, {"picture 11400"},
             {19200, 11400}},
        Case{"MaximisedOnAScreenSmallerThanTheMinimum", State::Maximised, {4800, 2400}, {"picture 2400"},
             {4800, 2400}, {4800, 2400}},
        Case{"MaximisedOnASmallScreenStillHeldAtWhatTheScreenHolds", State::Maximised, {4500, 2400},
             {"width 4800", "  picture 2400", "picture 2400"}, {4800, 2400}, {4800, 2400}},
        Case{"NormalOnASmallScreenHeldAtWhatTheScreenHolds", State::Normal, {3000, 1500},
             {"width 4800", "  height 2400", "    picture 2400", "  picture 2400", "picture 2400"},
             {4800, 2400}, {4800, 2400}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
