// The demo's window, in the test's own process, as an X11 window under
// XWayland on a headless sway, with the component that the library picks
// for that session. Keyboard input does not reach X windows on headless
// sway, so the test triggers the commands itself; grim tells what the
// screen showed.
#include "VirtualPointer.h"
#include "WaylandTestFixture.h"

#include <CaptureCommands.h>
#include <ErrorGuard.h>
#include <PictureBox.h>
#include <RegionCommands.h>
#include <frmMain.h>

#include <tessagrab/CaptureComponent.h>

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <thread>

using namespace tessagrab;
using namespace tessagrab::testing;

namespace {

SwaySession* session = nullptr;

// Where an X window lies on XWayland's root, which is sway's layout.
Rect xPlace(WId window)
{
    const std::string text = ChildProcess::run({"xwininfo", "-id", std::to_string(window)}).text();
    const auto number = [&](const char* label) {
        const auto at = text.find(label);
        if (at == std::string::npos)
            throw std::runtime_error("xwininfo tells no " + std::string(label));
        return std::stoll(text.substr(at + std::strlen(label)));
    };
    return {number("Absolute upper-left X:"), number("Absolute upper-left Y:"), number("Width:"), number("Height:")};
}

// grim's picture once two in a row agree: the screen has stopped changing.
Picture settledScreen(const std::string& geometry = {})
{
    Picture last = grimPicture(*session, geometry);
    for (int attempt = 0; attempt < 200; ++attempt) {
        QTest::qWait(30);
        Picture next = grimPicture(*session, geometry);
        if (samePixels(next, last))
            return next;
        last = next;
    }
    throw std::runtime_error("the screen does not settle");
}

class DemoOnSway : public ::testing::Test {
protected:
    void SetUp() override
    {
        window_ = std::make_unique<frmMain>([] { return createCaptureComponent(); }, guard_);
        new CaptureCommands(*window_);
        new RegionCommands(*window_);
        ASSERT_TRUE(window_->LoadAndShow());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }
    void TearDown() override
    {
        window_.reset();
        EXPECT_TRUE(errors_.empty()) << errors_.front().toStdString();
    }

    Picture captured() { return window_->component().CapturedPicture().toPicture(); }

    std::vector<QString> errors_;
    ErrorGuard guard_{[this](const QString& message) { errors_.push_back(message); }};
    std::unique_ptr<frmMain> window_;
};

TEST_F(DemoOnSway, UsesTheWaylandBackend)
{
    EXPECT_NE(window_->component().Version().toText().find('.'), std::string::npos);
    window_->mnuFullScreen->trigger();
    EXPECT_EQ(captured().width(), 1280);
    EXPECT_EQ(captured().height(), 720);
    // sway's background, which XWayland's root never shows.
    EXPECT_EQ(captured().pixel(1279, 719), 0xff3a6ea5u);
}

TEST_F(DemoOnSway, DesktopTakesWhatGrimSees)
{
    // The window itself is on the desktop: what grim saw just before.
    const Picture before = settledScreen();
    window_->mnuFullScreen->trigger();
    EXPECT_TRUE(samePixels(captured(), before));
}

TEST_F(DemoOnSway, DesktopRegionTakesWhatLiesBehindTheWindow)
{
    window_->hide();
    const Picture behind = settledScreen("500,200 300x300");
    window_->mnuAreadesktop->trigger();
    EXPECT_TRUE(samePixels(captured(), behind));
    EXPECT_TRUE(window_->isVisible());
}

TEST_F(DemoOnSway, ByHwndTakesTheToolbarWhereXWaylandHasIt)
{
    const Rect toolbar = xPlace(window_->Toolbar1->winId());
    const Picture shown = settledScreen(geometryOf(toolbar));
    window_->mnubyhwnd->trigger();
    EXPECT_TRUE(samePixels(captured(), shown));
    // And the picture area shows it.
    EXPECT_EQ(window_->Picture1->picture().width(), toolbar.width);
}


Rect overlap(const Rect& a, const Rect& b)
{
    const std::int64_t left = std::max(a.x, b.x), top = std::max(a.y, b.y);
    return {left, top, std::min(a.right(), b.right()) - left, std::min(a.bottom(), b.bottom()) - top};
}

// The rest of the capture commands, each against grim at the place sway or
// XWayland gives: the screen as it stood just before the command ran.
TEST_F(DemoOnSway, EveryOtherCaptureCommandTakesWhatGrimSaw)
{
    const auto [content, outer] = focusedPlace(*session);
    const Rect toolbar = xPlace(window_->Toolbar1->winId());
    struct Case {
        const char* name;
        QAction* frmMain::*entry;
        Rect place;
        std::function<void()> mark;  // drives the marking, from a thread of its own
    };
    const Rect marked{100, 80, 240, 120};
    // The compositor draws its pointer into the screen: one that stays put
    // until the marking is the same in the picture and in grim's.
    VirtualPointer pointer(1280, 720);
    pointer.moveTo(1200, 650);
    const Case cases[] = {
        {"Active window", &frmMain::mnuActive, outer, {}},
        {"Active window region", &frmMain::mnuAreawindow,
         overlap({outer.x + 200, outer.y + 20, 200, 350}, outer), {}},
        {"Region by hwnd", &frmMain::mnuregionbyhwnd, overlap({toolbar.x + 10, toolbar.y + 5, 50, 30}, toolbar),
         {}},
        {"Area", &frmMain::mnuArea, marked,
         [&] {
             // Until the overlay shows the frozen screen dimmed.
             while (grimPicture(*session, "1279,719 1x1").pixel(0, 0) == 0xff3a6ea5u)
                 usleep(10000);
             pointer.moveTo(static_cast<int>(marked.x), static_cast<int>(marked.y));
             pointer.press(BTN_LEFT);
             pointer.moveTo(static_cast<int>(marked.right()), static_cast<int>(marked.bottom()));
             pointer.release(BTN_LEFT);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window_->show();
        const Picture before = settledScreen();
        std::thread marking;
        if (c.mark)
            marking = std::thread(c.mark);
        (window_.get()->*c.entry)->trigger();
        if (marking.joinable())
            marking.join();
        const Picture expected = Picture::copyOf(static_cast<int>(c.place.width), static_cast<int>(c.place.height),
                                                 before.stride(), before.row(static_cast<int>(c.place.y)) + c.place.x);
        EXPECT_TRUE(samePixels(captured(), expected));
    }
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    SwaySession sway({.xwayland = true,
                      .config = {"for_window [shell=\"xwayland\"] floating enable, move position 20 20"}});
    session = &sway;
    sway.exportEnvironment();
    unsetenv("TESSAGRAB_BACKEND");
    qputenv("QT_QPA_PLATFORM", "xcb");
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // A blinking text cursor would make two looks at the same screen differ.
    QApplication::setCursorFlashTime(0);
    return RUN_ALL_TESTS();
}
