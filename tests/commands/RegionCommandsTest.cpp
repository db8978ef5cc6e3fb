/*
 * Triggers the four menu commands that capture once, by region or by toolbar handle, on a real
 * window whose component records its calls, and compares that log line by line. Each Fixture loads
 * the window, connects the commands and clears the log, so what is compared comes from the command
 * alone. A capture callback builds its picture from the settings in force at that moment, which
 * ties the size shown in the picture area to the region written before. Two further tests cover
 * what a command leaves behind, after success and after a failure.
 */
#include "WindowWithRecorder.h"

#include <PictureBox.h>
#include <RegionCommands.h>

#include <QAction>
#include <QToolBar>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using tessagrab::Variant;
using tessagrab::testing::RecordingComponent;
using ::testing::ElementsAreArray;
using Window = tessagrab::testing::WindowWithRecorder<>;

namespace {

// A loaded window with the four commands connected, its log cleared.
struct Fixture {
    Fixture()
    {
        EXPECT_TRUE(w.window.LoadAndShow());
        commands = new RegionCommands(w.window);
        w.component->clearLog();
    }
    std::string toolbarHandle() { return std::to_string(w.window.Toolbar1->winId()); }

    Window w;
    RegionCommands* commands = nullptr;
};

struct CommandCase {
    const char* name;
    // A pointer to member names the action without needing a window, since each run of the test
    // builds its own.
    QAction* frmMain::*item;
    std::vector<std::string> log;  // "<toolbar>" stands for the toolbar's handle
    bool hiddenDuringCapture;
    QSize picture;
};

void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.name; }

class RegionCommand : public ::testing::TestWithParam<CommandCase> {};

TEST_P(RegionCommand, MakesItsCallsInOrderWithTheirTags)
{
    const CommandCase& c = GetParam();
    Fixture f;
    std::vector<bool> visibleAtCapture;
    f.w.component->setCaptureResult([&] {
        visibleAtCapture.push_back(f.w.window.isVisible());
        // Runs in the middle of the command, so the picture takes the region's size only if the
        // region is already on. Without it the picture is 7 x 3, a size no region case uses.
        // "Window Region" writes 200 and 350 and must therefore show 200 x 350.
        const int width = f.w.component->setting("UseRegion").isTrue()
            ? f.w.component->setting("RegionWidth").toInt32() : 7;
        const int height = f.w.component->setting("UseRegion").isTrue()
            ? f.w.component->setting("RegionHeight").toInt32() : 3;
        const std::vector<std::uint32_t> pixels(std::size_t(width * height), 0xff102030u);
        return Variant::picture(tessagrab::Picture::copyOf(width, height, width * 4, pixels.data()));
    });

    (f.w.window.*c.item)->trigger();

    std::vector<std::string> expected = c.log;
    // The handle is known only once the window exists, so it is put in here; 9 is the length of
    // "<toolbar>".
    for (auto& line : expected)
        if (const auto at = line.find("<toolbar>"); at != std::string::npos)
            line.replace(at, 9, f.toolbarHandle());
    EXPECT_THAT(f.w.component->logLines(), ElementsAreArray(expected));
    // Comparing with a list of one entry also proves that the command captured exactly once.
    EXPECT_EQ(visibleAtCapture, std::vector<bool>{!c.hiddenDuringCapture});
    EXPECT_TRUE(f.w.window.isVisible());
    EXPECT_EQ(f.w.window.Picture1->picture().size(), c.picture);
    EXPECT_FALSE(f.w.component->setting("UseRegion").isTrue());
    EXPECT_TRUE(f.w.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(
    AdvancedCapture, RegionCommand,
    ::testing::Values(
        CommandCase{"DesktopRegion", &frmMain::mnuAreadesktop,
                    {"write RegionLeft Int16 500", "write RegionTop Int16 200", "write RegionWidth Int16 300",
                     "write RegionHeight Int16 300", "write UseRegion Boolean True", "call CaptureDesktop",
                     "write UseRegion Boolean False"},
                    true, {300, 300}},
        CommandCase{"WindowRegion", &frmMain::mnuAreawindow,
                    {"write RegionLeft Int16 200", "write RegionTop Int16 20", "write RegionWidth Int16 200",
                     "write RegionHeight Int16 350", "write UseRegion Boolean True",
                     "call CaptureActiveWindow", "write UseRegion Boolean False"},
                    false, {200, 350}},
        CommandCase{"ByHwnd", &frmMain::mnubyhwnd, {"call CaptureWindow Int32 <toolbar>"}, false, {7, 3}},
        CommandCase{"RegionByHwnd", &frmMain::mnuregionbyhwnd,
                    {"write RegionLeft Int16 10", "write RegionTop Int16 5", "write RegionWidth Int16 50",
                     "write RegionHeight Int16 30", "write UseRegion Boolean True",
                     "call CaptureWindow Int32 <toolbar>", "write UseRegion Boolean False"},
                    false, {50, 30}}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

// A region left on by the first command would cut the second capture down to 50 x 30. The log must
// hold the capture call alone: "By hwnd" writes no settings and relies on the region command to
// have switched the region off.
TEST(RegionCommands, ByHwndAfterRegionByHwndTakesTheWholeToolbar)
{
    Fixture f;
    f.w.window.mnuregionbyhwnd->trigger();
    f.w.component->clearLog();
    f.w.window.mnubyhwnd->trigger();

    EXPECT_THAT(f.w.component->logLines(),
                ElementsAreArray({"call CaptureWindow Int32 " + f.toolbarHandle()}));
    EXPECT_FALSE(f.w.component->setting("UseRegion").isTrue());
    // The region values stay as the last region command left them.
    EXPECT_EQ(f.w.component->setting("RegionLeft"), Variant::int16(10));
    EXPECT_EQ(f.w.component->setting("RegionHeight"), Variant::int16(30));
}

// No step catches: a failing capture ends the command there, with the region
// still on and, for "Desktop Region", the window still hidden.
TEST(RegionCommands, AFailingCaptureEndsTheCommandAtOnce)
{
    Fixture f;
    f.w.component->failOn("CaptureDesktop");
    const QImage before = f.w.window.Picture1->picture();

    f.w.window.mnuAreadesktop->trigger();

    ASSERT_EQ(f.w.errors.size(), 1u);
    EXPECT_TRUE(f.w.errors[0].contains("CaptureDesktop"));
    // The failing call leaves no line in the log, so the last line is the write just before it.
    EXPECT_EQ(f.w.component->logLines().back(), "write UseRegion Boolean True");
    EXPECT_FALSE(f.w.window.isVisible());
    // Nothing was captured before, so both are the null picture; a picture put there would have a
    // cache key of its own.
    EXPECT_EQ(f.w.window.Picture1->picture().cacheKey(), before.cacheKey());
}

} // namespace
