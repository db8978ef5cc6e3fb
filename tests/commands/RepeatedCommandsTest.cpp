/*
 * Runs the two commands that capture a hundred times while the region moves on by a step before
 * each capture. The component calls back into the Fixture on every capture, which notes the
 * region, delay and sound in force, so the tests can check the inside of a run as well as the log
 * it leaves. A run has three parts: presets written once, the repeated step, and three closing
 * writes that switch the region off and set sound and delay from the options panel. The later
 * tests cover the toolbar handle, those closing writes and a failure halfway.
 */
#include "WindowWithRecorder.h"

#include <PictureBox.h>
#include <RepeatedCommands.h>

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QToolBar>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using tessagrab::Variant;
using tessagrab::testing::RecordingComponent;
using ::testing::ElementsAreArray;
using Window = tessagrab::testing::WindowWithRecorder<>;

namespace {

// The defaulted comparison lets a whole run's list of regions be checked in one go.
struct Rectangle {
    int left, top, width, height;
    bool operator==(const Rectangle&) const = default;
};

void PrintTo(const Rectangle& r, std::ostream* out)
{
    *out << r.left << "," << r.top << " " << r.width << "x" << r.height;
}

// A loaded window with both commands connected. Every capture records the
// region it was made with and the handle it was given.
struct Fixture {
    Fixture()
    {
        EXPECT_TRUE(w.window.LoadAndShow());
        new RepeatedCommands(w.window);
        // The callback keeps a pointer to this Fixture, so a Fixture must stay where it was built.
        w.component->setCaptureResult([this] {
            const auto& c = *w.component;
            // Checked at each capture, because the region is off again by the time the command
            // returns.
            EXPECT_TRUE(c.setting("UseRegion").isTrue());
            regions.push_back({c.setting("RegionLeft").toInt32(), c.setting("RegionTop").toInt32(),
                               c.setting("RegionWidth").toInt32(), c.setting("RegionHeight").toInt32()});
            delays.push_back(c.setting("Delay"));
            sounds.push_back(c.setting("PlaySound"));
            // The single pixel carries the running number of the capture: the first is 0xff000001,
            // the 200th 0xff0000c8. The picture area thus tells which capture it shows.
            const std::vector<std::uint32_t> pixels(1, 0xff000000u | std::uint32_t(++made));
            return Variant::picture(tessagrab::Picture::copyOf(1, 1, 4, pixels.data()));
        });
        w.component->clearLog();
    }

    Window w;
    std::vector<Rectangle> regions;
    std::vector<Variant> delays;
    std::vector<Variant> sounds;
    int made = 0;  // captures, over all runs
};

// Counts from 1 because the command moves the region before it captures, so the start position
// itself is never captured. From left 10 with a step of 5 the first region is at 15 and the
// hundredth at 10 + 5 * 100 = 510.
std::vector<Rectangle> expectedRegions(Rectangle start, int stepLeft, int stepTop)
{
    std::vector<Rectangle> all;
    for (int k = 1; k <= RepeatedCommands::captures; ++k)
        all.push_back({start.left + stepLeft * k, start.top + stepTop * k, start.width, start.height});
    return all;
}

struct RunCase {
    const char* name;
    QAction* frmMain::*item;
    std::vector<std::string> presets;
    // The log of the first capture only; later captures repeat the same calls with other numbers,
    // and the recorded regions cover those.
    std::vector<std::string> firstStep;  // "<toolbar>" stands for the toolbar's handle
    std::vector<Rectangle> regions;
    // Written out as plain numbers, so that a mistake in expectedRegions or another number of
    // captures does not pass unnoticed.
    Rectangle first;
    Rectangle last;
    Variant delayDuringRun;
};

void PrintTo(const RunCase& c, std::ostream* out) { *out << c.name; }

class RepeatedCommand : public ::testing::TestWithParam<RunCase> {};

TEST_P(RepeatedCommand, RunsAHundredCapturesOnAMovingRegion)
{
    const RunCase& c = GetParam();
    Fixture f;
    // Both changes reach the component through the controls' handlers, so the log is cleared after
    // them. The closing writes must later bring back these two values.
    f.w.window.Text1->setText("250");
    f.w.window.Check1->setChecked(true);
    f.w.component->clearLog();

    // The second run must start from the presets again and not carry on where the first one ended,
    // for example at left 510.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        f.regions.clear();
        f.w.component->clearLog();
        (f.w.window.*c.item)->trigger();

        ASSERT_TRUE(f.w.errors.empty());
        EXPECT_EQ(f.regions, c.regions);
        EXPECT_EQ(f.regions.front(), c.first);
        EXPECT_EQ(f.regions.back(), c.last);

        const auto log = f.w.component->logLines();
        std::vector<std::string> expectedStart = c.presets;
        for (auto line : c.firstStep) {
            if (const auto at = line.find("<toolbar>"); at != std::string::npos)
                line.replace(at, 9, std::to_string(f.w.window.Toolbar1->winId()));
            expectedStart.push_back(line);
        }
        // Stops here on a short log, since the slices below would otherwise reach outside it.
        ASSERT_GE(log.size(), expectedStart.size() + 3);
        EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + long(expectedStart.size())), expectedStart);
        EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
                  (std::vector<std::string>{"write UseRegion Boolean False", "write PlaySound Boolean True",
                                            "write Delay Double 250"}));
        // Start and end are compared exactly, the middle by its length: 7 + 100 * 3 + 3 = 310
        // lines for the toolbar command and 7 + 100 * 5 + 3 = 510 for the desktop one.
        EXPECT_EQ(log.size(), c.presets.size() + RepeatedCommands::captures * c.firstStep.size() + 3);
    }
    // Unlike the regions, delays and sounds are not cleared between the runs, so these loops cover
    // all 200 captures.
    for (const auto& delay : f.delays)
        ASSERT_EQ(delay, c.delayDuringRun);
    for (const auto& sound : f.sounds)
        ASSERT_EQ(sound, Variant::boolean(false));
    EXPECT_EQ(f.w.window.Picture1->picture().pixel(0, 0), 0xff000000u | 200u);  // the last of 200
    EXPECT_FALSE(f.w.component->setting("UseRegion").isTrue());
}

// The toolbar region moves only to the right, the desktop region right and down by 2 each: after
// 100 steps it stands at 10 + 200 = 210 and 20 + 200 = 220.
INSTANTIATE_TEST_SUITE_P(
    AdvancedCapture, RepeatedCommand,
    ::testing::Values(
        RunCase{"RegionByHwndXtimes", &frmMain::mnuregionbyhwndx,
                {"write RegionLeft Int16 10", "write RegionTop Int16 5", "write RegionWidth Int16 100",
                 "write RegionHeight Int16 30", "write UseRegion Boolean True", "write Delay Int16 20",
                 "write PlaySound Boolean False"},
                {"read RegionLeft Int16 10", "write RegionLeft Int16 15", "call CaptureWindow Int32 <toolbar>"},
                expectedRegions({10, 5, 100, 30}, 5, 0), {15, 5, 100, 30}, {510, 5, 100, 30}, Variant::int16(20)},
        RunCase{"DesktopRegionXtimes", &frmMain::mnuAreadesktopx,
                {"write RegionLeft Int16 10", "write RegionTop Int16 20", "write RegionWidth Int16 200",
                 "write RegionHeight Int16 250", "write UseRegion Boolean True", "write Delay Int16 0",
                 "write PlaySound Boolean False"},
                {"read RegionLeft Int16 10", "write RegionLeft Int16 12", "read RegionTop Int16 20",
                 "write RegionTop Int16 22", "call CaptureDesktop"},
                expectedRegions({10, 20, 200, 250}, 2, 2), {12, 22, 200, 250}, {210, 220, 200, 250},
                Variant::int16(0)}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

// The handle is read for every capture: a toolbar whose window changes
// between captures is captured by its new handle each time.
TEST(RepeatedCommands, ReadsTheToolbarHandleForEveryCapture)
{
    Fixture f;
    QToolBar* const first = f.w.window.Toolbar1;
    auto* other = new QToolBar(&f.w.window);
    const auto firstHandle = std::to_string(first->winId());
    const auto otherHandle = std::to_string(other->winId());
    // Replaces the Fixture's own callback, so no regions are recorded here. Swapping the toolbar
    // after each capture makes the next one need the other handle; a handle read once before the
    // loop would show up as the same number in every call.
    f.w.component->setCaptureResult([&] {
        f.w.window.Toolbar1 = f.w.window.Toolbar1 == first ? other : first;
        return Variant::picture(tessagrab::Picture::copyOf(1, 1, 4, std::vector<std::uint32_t>{0}.data()));
    });

    f.w.window.mnuregionbyhwndx->trigger();
    f.w.window.Toolbar1 = first;

    std::vector<std::string> handles;
    for (const auto& line : f.w.component->logLines())
        if (line.rfind("call CaptureWindow Int32 ", 0) == 0)
            handles.push_back(line.substr(std::string("call CaptureWindow Int32 ").size()));
    ASSERT_EQ(handles.size(), std::size_t(RepeatedCommands::captures));
    // k counts from 0, so the first, third and fifth capture have an even k and the original
    // toolbar.
    for (std::size_t k = 0; k < handles.size(); ++k)
        ASSERT_EQ(handles[k], k % 2 == 0 ? firstHandle : otherHandle) << "capture " << k + 1;
}

struct RestoreCase {
    const char* name;
    bool checked;
    const char* text;
    std::string sound;
    std::string delay;
};

void PrintTo(const RestoreCase& c, std::ostream* out) { *out << c.name; }

class RepeatedCommandRestore : public ::testing::TestWithParam<RestoreCase> {};

TEST_P(RepeatedCommandRestore, SetsSoundAndDelayBackFromTheOptionsPanel)
{
    const RestoreCase& c = GetParam();
    // Every row runs against both commands, each with a fresh window and component.
    for (auto item : {&frmMain::mnuregionbyhwndx, &frmMain::mnuAreadesktopx}) {
        Fixture f;
        f.w.window.Check1->setChecked(c.checked);
        f.w.window.Text1->setText(c.text);
        // Whatever the component held before the run does not matter.
        f.w.component->preset("PlaySound", Variant::boolean(!c.checked));
        // A command that saved the component's old values and put them back would write 999 and
        // the opposite sound here, and fail.
        f.w.component->preset("Delay", Variant::int16(999));

        (f.w.window.*item)->trigger();

        const auto log = f.w.component->logLines();
        EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()),
                  (std::vector<std::string>{"write PlaySound Boolean " + c.sound, "write Delay Double " + c.delay}));
    }
}

// Text without a number is written back as 0 and a fraction keeps its decimals; in both cases the
// value goes out as a Double.
INSTANTIATE_TEST_SUITE_P(
    AdvancedCapture, RepeatedCommandRestore,
    ::testing::Values(RestoreCase{"CheckedAndFraction", true, "1.5", "True", "1.5"},
                      RestoreCase{"UncheckedAndFraction", false, "1.5", "False", "1.5"},
                      RestoreCase{"CheckedAndNoNumber", true, "abc", "True", "0"},
                      RestoreCase{"UncheckedAndNoNumber", false, "abc", "False", "0"}),
    [](const ::testing::TestParamInfo<RestoreCase>& info) { return std::string(info.param.name); });

// A failure stops the run there: the guard sees it once, and neither the
// region switch nor the sound and the delay are set back.
TEST(RepeatedCommands, AnErrorInTheMiddleEndsTheRunAtOnce)
{
    struct FailCase {
        QAction* frmMain::*item;
        const char* member;
        // Which use of the member fails, counted over reads, writes and calls. RegionLeft is used
        // once by the presets and then twice per step, a read and a write. Step 50 reads it as use
        // 2 * 50 = 100, so 49 captures came before. CaptureDesktop is used once per step, so its
        // 50th use also leaves 49.
        int nth;
        std::size_t captures;
    };
    for (const FailCase& c : {FailCase{&frmMain::mnuAreadesktopx, "CaptureDesktop", 50, 49},
                              FailCase{&frmMain::mnuregionbyhwndx, "RegionLeft", 100, 49}}) {
        SCOPED_TRACE(c.member);
        Fixture f;
        f.w.component->failOn(c.member, c.nth);

        (f.w.window.*c.item)->trigger();

        ASSERT_EQ(f.w.errors.size(), 1u);
        EXPECT_TRUE(f.w.errors[0].contains(c.member));
        EXPECT_EQ(f.regions.size(), c.captures);
        EXPECT_TRUE(f.w.component->setting("UseRegion").isTrue());
        for (const auto& line : f.w.component->logLines()) {
            EXPECT_NE(line, "write UseRegion Boolean False");
            // During the run the delay is written as Int16; only the closing write uses a Double,
            // so the word shows whether that write was reached.
            EXPECT_EQ(line.find("Double"), std::string::npos) << line;
        }
    }
}

} // namespace
