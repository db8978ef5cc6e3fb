// The window maximised on a screen smaller than its minimum, on a private
// 400 x 150 Xvfb with openbox: the resize step must not fight the window
// manager, nor end the program.
#include "WindowWithRecorder.h"
#include "QtTestMain.h"

#include <PictureBox.h>

#include <QApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Window = tessagrab::testing::WindowWithRecorder<>;

// Counts the resize events that reach a widget.
class ResizeCounter : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::Resize;
        return false;
    }
};

TEST(SmallScreen, AMaximisedWindowKeepsTheScreensSizeAndSettles)
{
    Window w;
    ASSERT_TRUE(w.window.LoadAndShow());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    ResizeCounter counter;
    w.window.installEventFilter(&counter);

    w.window.showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.window.isMaximized(); }, 5000));
    const QRect work = w.window.screen()->availableGeometry();
    ASSERT_TRUE(QTest::qWaitFor([&] { return work.contains(w.window.frameGeometry()); }, 5000));

    // A tug of war would go on resizing; give it half a second to show.
    const int settled = counter.count;
    QTest::qWait(500);
    EXPECT_EQ(counter.count, settled);
    EXPECT_TRUE(w.window.isMaximized());
    EXPECT_TRUE(work.contains(w.window.frameGeometry()));
    EXPECT_EQ(w.window.Picture1->height(), w.window.frameGeometry().height());
    EXPECT_TRUE(w.errors.empty());
}

} // namespace

int main(int argc, char** argv)
{
    return tessagrab::testing::runQtTests(
        argc, argv, {.server = {{.width = 400, .height = 150, .windowManager = true, .windowsManaged = true}}});
}
