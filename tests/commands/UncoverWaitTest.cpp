// Hiding a window and waiting until the screen shows what lay behind it, on a
// private Xvfb with openbox, behind a program that takes 40 ms to repaint.
#include "ScreenSettling.h"

#include "ChildProcess.h"
#include "QtTestMain.h"
#include "TestConnection.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using tessagrab::testing::ChildProcess;
using namespace std::chrono_literals;

constexpr std::uint32_t behindColour = 0x2060a0;
constexpr QRgb ourColour = 0x13f7a1;  // no other pixel on the screen has it

// Counts pixels of the root window, on a connection of the test's own.
std::size_t count(const tessagrab::testing::TestConnection& screen, const QRect& r, std::uint32_t colour)
{
    const auto all = screen.rootPixels(r.x(), r.y(), r.width(), r.height());
    return static_cast<std::size_t>(std::count(all.begin(), all.end(), colour));
}

class UncoverWait : public ::testing::Test {
protected:
    const QRect screenRect{0, 0, 1280, 800};
    // Lies inside both the slow window and ours.
    const QRect probe{500, 200, 300, 300};
};

TEST_F(UncoverWait, TheScreenShowsTheSlowWindowBehindOnceHidden)
{
    ChildProcess behind({SLOW_REPAINT_WINDOW, "100", "100", "1000", "600", "2060a0", "40"});
    behind.readLine();

    QWidget window;
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(ourColour));
    window.setPalette(palette);
    window.setGeometry(300, 150, 700, 450);

    const tessagrab::testing::TestConnection screen;
    for (int run = 0; run < 10; ++run) {
        SCOPED_TRACE(run);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(QTest::qWaitFor([&] { return count(screen, probe, ourColour) == std::size_t(probe.width() * probe.height()); }, 5000));

        EXPECT_TRUE(hideUntilUncovered(window));

        EXPECT_EQ(count(screen, screenRect, ourColour), 0u);
        EXPECT_EQ(count(screen, probe, behindColour), std::size_t(probe.width() * probe.height()));
    }
}

TEST_F(UncoverWait, AHiddenWindowOnlyStaysHidden)
{
    QWidget window;
    window.setGeometry(300, 150, 200, 100);
    EXPECT_TRUE(hideUntilUncovered(window));
    EXPECT_FALSE(window.isVisible());
}

} // namespace

int main(int argc, char** argv)
{
    return tessagrab::testing::runQtTests(argc, argv, {.server = {{.windowManager = true, .windowsManaged = true}}});
}
