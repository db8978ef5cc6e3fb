/*
 * Checks the three capture commands from the trigger to the displayed picture, first through a
 * whole window and then through displayPicture alone. Loaded builds a window whose component
 * records its calls; the tests trigger menu actions or toolbar entries, then compare that log, the
 * collected errors and the address of the displayed pixels. Comparing addresses rather than
 * colours tells which picture reached the area and also that it was not copied on the way. The log
 * and the displayed picture carry over between commands, so a test that captures first as
 * preparation clears the log before checking it.
 */
#include "WindowWithRecorder.h"

#include <CaptureCommands.h>
#include <DisplayStep.h>
#include <PictureBox.h>

#include <QAction>
#include <QMenu>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using tessagrab::Picture;
using tessagrab::Variant;
using tessagrab::testing::RecordingComponent;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

// CapturedPicture gives a picture of its own, so that a test can tell it from
// the one the capture call returned.
class SeparateCapturedPicture : public RecordingComponent {
public:
    Variant CapturedPicture() override
    {
        // Called for its effects, the log entry "read CapturedPicture" and the failure that failOn
        // can inject; its result is dropped.
        RecordingComponent::CapturedPicture();
        return captured;
    }
    Variant captured = Variant::picture(solid(3, 2, 0xff00ff00u));

    // The stride is in bytes: 3 by 2 gives 6 pixels and rows of 12 bytes. The vector ends with the
    // function, so the picture needs a copy of the pixels.
    static Picture solid(int width, int height, std::uint32_t colour)
    {
        const std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, colour);
        return Picture::copyOf(width, height, width * 4, pixels.data());
    }
};

struct Loaded : tessagrab::testing::WindowWithRecorder<SeparateCapturedPicture> {
    Loaded()
    {
        commands = new CaptureCommands(window);
        if (!window.LoadAndShow())
            throw std::runtime_error("the window did not load");
        // Drops whatever loading logged, so that a test sees only the calls of its own commands.
        component->clearLog();
    }
    // Matches the action's data, not its visible text. An unknown key gives null, and the tests
    // trigger the result unchecked, so their keys must exist in the menu.
    QAction* entry(const QString& key) const
    {
        for (QAction* action : window.CaptureImageMenu->actions())
            if (action->data().toString() == key)
                return action;
        return nullptr;
    }
    const uchar* shownPixels() const { return window.Picture1->picture().constBits(); }

    CaptureCommands* commands = nullptr;
};

struct CommandCase {
    // GoogleTest finds this by argument-dependent lookup and prints the name in failure messages.
    friend void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.name; }

    const char* name;
    // A pointer to member, because the cases are created before any window exists; the test
    // applies it to its own window.
    QAction* frmMain::*item;
    const char* key;
    std::vector<std::string> log;
};

class CaptureCommand : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CaptureCommand, FromTheMenuAndFromTheToolbarMakesOneCallAndShowsItsPicture)
{
    const CommandCase& c = GetParam();
    for (const bool fromToolbar : {false, true}) {
        // A new window for each route keeps the log and picture of the menu run from satisfying
        // the checks of the toolbar run.
        Loaded w;
        const Variant returned = Variant::picture(SeparateCapturedPicture::solid(5, 5, 0xff0000ffu));
        w.component->setCaptureResult([&] { return returned; });
        w.window.hide(); // shows whether the command calls show
        if (fromToolbar)
            w.entry(QString::fromLatin1(c.key))->trigger();
        else
            (w.window.*c.item)->trigger();

        EXPECT_THAT(w.component->logLines(), ElementsAreArray(c.log)) << (fromToolbar ? "toolbar" : "menu");
        // "&Desktop" shows CapturedPicture, the others what their call returned.
        const Variant& shown = c.item == &frmMain::mnuFullScreen ? w.component->captured : returned;
        EXPECT_EQ(w.shownPixels(), reinterpret_cast<const uchar*>(shown.toPicture().pixels()));
        EXPECT_EQ(w.window.isVisible(), c.item == &frmMain::mnuActive);
        EXPECT_THAT(w.errors, IsEmpty());
    }
}

// The names end up in the test names, where GoogleTest allows no spaces, hence "ActiveWindow".
INSTANTIATE_TEST_SUITE_P(Commands, CaptureCommand, ::testing::Values(
    CommandCase{"Desktop", &frmMain::mnuFullScreen, "Desktop", {"call CaptureDesktop", "read CapturedPicture"}},
    CommandCase{"ActiveWindow", &frmMain::mnuActive, "Active", {"call CaptureActiveWindow"}},
    CommandCase{"RectangularArea", &frmMain::mnuArea, "Area", {"call CaptureArea"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ToolbarKeys, OnlyTheWholeKeyInItsOwnCaseRunsACommand)
{
    Loaded w;
    w.window.mnuArea->trigger();
    const uchar* before = w.shownPixels();
    w.component->clearLog();
    for (const char* key : {"desktop", "DESKTOP", "Desktop ", " Desktop", "Deskto", "active", "Active\t",
                            "AREA", "Area.", "", "Capture", "Rectangular Area", "Active Window"}) {
        QAction entry(QString::fromLatin1(key));
        entry.setData(QString::fromLatin1(key));
        w.commands->Toolbar1_ButtonMenuClick(entry);
    }
    // This action has a valid key only as its text, so a fallback from missing data to the text
    // would show up as a logged call.
    QAction noKey(QStringLiteral("Desktop"));
    w.commands->Toolbar1_ButtonMenuClick(noKey);
    EXPECT_THAT(w.component->logLines(), IsEmpty());
    EXPECT_EQ(w.shownPixels(), before);
}

TEST(ToolbarKeys, TheEntryTextPlaysNoPart)
{
    Loaded w;
    QAction entry(QStringLiteral("Rectangular Area"));
    entry.setData(QStringLiteral("Desktop"));
    w.commands->Toolbar1_ButtonMenuClick(entry);
    EXPECT_THAT(w.component->logLines(), ElementsAreArray({"call CaptureDesktop", "read CapturedPicture"}));
}

TEST(CommandErrors, AnErrorInACommandRunFromTheToolbarReachesTheGuardOnce)
{
    // The first name fails in the capture call itself, the second only after CaptureDesktop has
    // returned, when its picture is read.
    for (const char* failing : {"CaptureActiveWindow", "CapturedPicture"}) {
        Loaded w;
        w.window.mnuArea->trigger();
        const uchar* before = w.shownPixels();
        w.window.hide();
        w.component->failOn(failing);

        // The string_view makes this compare characters; == on two char pointers would compare
        // addresses.
        w.entry(std::string_view(failing) == "CaptureActiveWindow" ? "Active" : "Desktop")->trigger();

        EXPECT_THAT(w.errors, ElementsAreArray({QString::fromLatin1(failing) + ": failure injected by the test"}));
        EXPECT_EQ(w.shownPixels(), before);
        EXPECT_FALSE(w.window.isVisible()); // the rest of the command did not run
        // The program is ending: no further command runs.
        w.component->clearLog();
        w.window.mnuFullScreen->trigger();
        EXPECT_THAT(w.component->logLines(), IsEmpty());
    }
}

TEST(DisplayStep, AResultWithoutAPictureLeavesTheAreaAsItWas)
{
    Loaded w;
    w.window.mnuArea->trigger();
    const uchar* before = w.shownPixels();
    // With no picture shown beforehand, the unchanged address below would prove nothing.
    ASSERT_NE(before, nullptr);
    for (const Variant& nothing : {Variant(), Variant::picture(Picture())}) {
        w.component->setCaptureResult([&] { return nothing; });
        w.window.mnuArea->trigger();
        EXPECT_EQ(w.shownPixels(), before);
    }
    EXPECT_THAT(w.errors, IsEmpty());
}

TEST(DisplayStep, AResultOfAnotherKindIsAnError)
{
    Loaded w;
    w.component->setCaptureResult([] { return Variant::text("not a picture"); });
    w.window.mnuArea->trigger();
    EXPECT_EQ(w.errors.size(), 1u);
    EXPECT_TRUE(w.window.Picture1->picture().isNull());
}

// Pixels whose owner the test can watch.
struct WatchedPixels : Picture::Storage {
    explicit WatchedPixels(std::uint32_t colour) : pixels(16, colour) {}
    std::vector<std::uint32_t> pixels;
};

TEST(DisplayStep, ShowsThePixelsWithoutCopyingAndReleasesThePictureBefore)
{
    PictureBox area(nullptr);
    std::weak_ptr<WatchedPixels> firstOwner;
    {
        // Once this block ends, the local owner, the Picture and the temporary Variant are gone,
        // so only a reference held by the area can keep the storage alive.
        auto storage = std::make_shared<WatchedPixels>(0xff112233u);
        firstOwner = storage;
        // Four pixels of 4 bytes make the stride of 16 bytes, and four such rows use all 16 stored
        // values.
        const Picture first(4, 4, 16, storage->pixels.data(), storage);
        displayPicture(area, Variant::picture(first));
        EXPECT_EQ(area.picture().constBits(), reinterpret_cast<const uchar*>(storage->pixels.data()));
    }
    // The area keeps the picture alive on its own, and the pixels unchanged.
    ASSERT_FALSE(firstOwner.expired());
    EXPECT_EQ(area.picture().pixel(3, 3), 0xff112233u);

    displayPicture(area, Variant::picture(SeparateCapturedPicture::solid(2, 2, 0xff445566u)));
    EXPECT_TRUE(firstOwner.expired());
    EXPECT_EQ(area.picture().pixel(1, 1), 0xff445566u);
}

} // namespace
