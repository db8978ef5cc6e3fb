// The "&AdvancedCapture" commands of the real window with the real X11
// component, on a private Xvfb with openbox, chosen from the menu with
// xdotool, and the window's minimum size against a window manager's resize.
#include "ChildProcess.h"
#include "QtTestMain.h"
#include "TestConnection.h"

#include <CaptureCommands.h>
#include <ErrorGuard.h>
#include <PictureBox.h>
#include <RegionCommands.h>
#include <RepeatedCommands.h>
#include <frmMain.h>

#include <tessagrab/CaptureComponent.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

using tessagrab::testing::ChildProcess;

template <typename Reply>
using ReplyPtr = tessagrab::XcbReply<Reply>;

// The test's own connection to the server, for windows of known pixels and
// for reading geometry.
class TestDisplay {
public:
    // connection_ must stay declared before screen_: members are built in that order, and this
    // takes an address from the connection.
    TestDisplay() : screen_(&connection_.screen()) {}
    xcb_connection_t* c() const { return connection_.get(); }
    const xcb_screen_t& screen() const { return *screen_; }

    // An override-redirect window whose every pixel tells where it stands on
    // the screen: 0xXXXYYY, twelve bits of x and twelve of y.
    xcb_window_t createCoordinateWindow(const QRect& place)
    {
        // The pattern goes into a pixmap that becomes the window's background, so the server
        // itself repaints exposed parts and the test need not handle expose events.
        const xcb_pixmap_t pixmap = xcb_generate_id(c());
        xcb_create_pixmap(c(), screen_->root_depth, pixmap, screen_->root, std::uint16_t(place.width()),
                          std::uint16_t(place.height()));
        const xcb_gcontext_t gc = xcb_generate_id(c());
        xcb_create_gc(c(), gc, pixmap, 0, nullptr);
        // The image is sent in strips because a core X request holds at most 262,140 bytes. At 600
        // pixels wide a strip is 600 * 40 * 4 = 96,000 bytes, while all 800 rows together would be
        // 1,920,000.
        constexpr int strip = 40;
        std::vector<std::uint32_t> pixels(std::size_t(place.width() * strip));
        for (int top = 0; top < place.height(); top += strip) {
            // The last strip is shorter when the height is no multiple of 40.
            const int rows = std::min(strip, place.height() - top);
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < place.width(); ++x)
                    pixels[std::size_t(y * place.width() + x)] =
                        std::uint32_t((place.x() + x) << 12 | (place.y() + top + y));
            xcb_put_image(c(), XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, std::uint16_t(place.width()),
                          std::uint16_t(rows), 0, std::int16_t(top), 0, screen_->root_depth,
                          std::uint32_t(rows * place.width() * 4),
                          reinterpret_cast<const std::uint8_t*>(pixels.data()));
        }
        const xcb_window_t window = xcb_generate_id(c());
        // The values must stand in the order of their mask bits: the background pixmap comes
        // before override-redirect. The latter keeps the window manager from framing or moving the
        // window, so its pixels stay true to their place.
        const std::uint32_t values[] = {pixmap, 1};
        xcb_create_window(c(), XCB_COPY_FROM_PARENT, window, screen_->root, std::int16_t(place.x()),
                          std::int16_t(place.y()), std::uint16_t(place.width()), std::uint16_t(place.height()),
                          0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                          XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(c(), window);
        // The server keeps the pixmap for as long as the window's background uses it; only the id
        // is given up here.
        xcb_free_pixmap(c(), pixmap);
        xcb_free_gc(c(), gc);
        roundTrip();
        return window;
    }

    void destroy(xcb_window_t window)
    {
        xcb_destroy_window(c(), window);
        roundTrip();
    }

    // The outer size of a top-level window: that of the root's child that
    // holds it, border included.
    QSize outerSize(xcb_window_t window) const
    {
        // A window manager puts a top-level window inside a frame of its own, perhaps several
        // levels deep, so this climbs until the parent is the root. A failed query ends the climb
        // at the window reached so far.
        for (;;) {
            const ReplyPtr<xcb_query_tree_reply_t> tree(
                xcb_query_tree_reply(c(), xcb_query_tree(c(), window), nullptr));
            if (!tree || tree->parent == tree->root)
                break;
            window = tree->parent;
        }
        const ReplyPtr<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(c(), xcb_get_geometry(c(), window), nullptr));
        if (!geometry)
            return {};
        // X gives the width and height without the border, which lies on both sides.
        return QSize(geometry->width + 2 * geometry->border_width, geometry->height + 2 * geometry->border_width);
    }

    void roundTrip() const { connection_.sync(); }

private:
    tessagrab::testing::TestConnection connection_;
    const xcb_screen_t* screen_ = nullptr;
};

// The program's window as app/main.cpp builds it, with the error box
// replaced by a list.
struct Program {
    Program()
        : guard([this](const QString& message) { errors.push_back(message); }),
          window([] { return tessagrab::createX11CaptureComponent(); }, guard)
    {
        new CaptureCommands(window);
        new RegionCommands(window);
        new RepeatedCommands(window);
    }

    // Shows the window and waits until it is active and drawn.
    void start()
    {
        // A failed ASSERT returns from this helper only; the calling test goes on to its next
        // line.
        ASSERT_TRUE(window.LoadAndShow());
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // The frame's margins come a moment after the map.
        ASSERT_TRUE(QTest::qWaitFor([this] { return window.frameGeometry() != window.geometry(); }, 5000));
    }

    // Runs xdotool with the event loop going, and waits until `done` holds.
    void xdotool(std::vector<std::string> arguments, const std::function<bool()>& done)
    {
        arguments.insert(arguments.begin(), "xdotool");
        ChildProcess tool(std::move(arguments), {.read = ChildProcess::Stream::Errors});
        // The window under test lives in this process, so a blocking wait would leave the keys and
        // resizes that xdotool causes unhandled. The tool's exit says only that it has sent them,
        // hence the second wait for `done`.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !tool.running(); }, 10000));
        const ChildProcess::Result result = tool.finish();
        ASSERT_EQ(result.exitStatus, 0) << result.text();
        // The test's own checks then say what is wrong.
        EXPECT_TRUE(QTest::qWaitFor(done, 10000));
    }

    // Opens "&AdvancedCapture" with the keyboard and chooses an entry by
    // moving down from the first one.
    void choose(int entry, const std::function<bool()>& done)
    {
        // Alt+A is the menu's mnemonic, and opening it by keyboard selects the first entry. Entry
        // 0 therefore needs no Down, and RegionByHwnd, entry 3, needs three before Return.
        std::vector<std::string> keys{"key", "--delay", "30", "alt+a"};
        keys.insert(keys.end(), std::size_t(entry), "Down");
        keys.push_back("Return");
        xdotool(keys, done);
    }

    QImage picture() const { return window.Picture1->picture().convertToFormat(QImage::Format_RGB32); }

    // The order of these members matters: the guard's handler writes to errors, and the window
    // holds a reference to the guard. The window is thus built last and destroyed first.
    std::vector<QString> errors;
    ErrorGuard guard;
    frmMain window;
};

// Each value is the entry's position in the menu that frmMain::createMenus() builds, and choose()
// presses Down that many times. A change of order there must be made here too.
enum Entry { DesktopRegion, WindowRegion, ByHwnd, RegionByHwnd, RegionByHwndXtimes, DesktopRegionXtimes };

// What `import` (ImageMagick) reads of a window: the oracle for its pixels.
QImage importWindow(WId window)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("window.png"));
    // A failed import gives a null image, which the tests check for before they compare any
    // pixels.
    if (ChildProcess::run({"import", "-window", std::to_string(window), file.toStdString()}).exitStatus != 0)
        return {};
    return QImage(file).convertToFormat(QImage::Format_RGB32);
}

int countColour(const QImage& image, QRgb colour)
{
    // Format_RGB32 pixels read back with alpha 0xff, while the colours in the tests are written
    // without one, so both sides are masked to 24 bits.
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += (image.pixel(x, y) & 0xffffff) == (colour & 0xffffff);
    return count;
}

// Pixels whose colours differ (alpha aside); all of them for images of different sizes.
int differingPixels(const QImage& a, const QImage& b)
{
    // A wrong size has to count as a difference rather than be compared pixel by pixel: 50 x 30
    // against 100 x 30 gives 3000.
    if (a.size() != b.size())
        return std::max(a.width() * a.height(), b.width() * b.height());
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += (a.pixel(x, y) & 0xffffff) != (b.pixel(x, y) & 0xffffff);
    return count;
}

// The captured square lies wholly under the program's own window, so the command must hide that
// window and wait for the one behind to repaint. A capture taken too early would still hold pixels
// in our colour, or ones not yet repainted.
TEST(AdvancedCapture, DesktopRegionShowsTheSlowWindowBehindAndNoneOfOurs)
{
    constexpr QRgb ours = 0x13f7a1;
    constexpr QRgb behind = 0x2060a0;
    ChildProcess slow({SLOW_REPAINT_WINDOW, "20", "20", "1200", "740", "2060a0", "40"});
    // Holds the test until the child has printed a line, so our window is created after that.
    slow.readLine();

    Program p;
    QPalette palette = p.window.palette();
    for (auto role : {QPalette::Window, QPalette::Button, QPalette::Base})
        palette.setColor(role, QColor(ours));
    p.window.setPalette(palette);
    p.start();
    // Without this overlap, finding none of our colour in the picture would prove nothing.
    ASSERT_TRUE(p.window.frameGeometry().contains(QRect(500, 200, 300, 300)));

    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        // Clearing the picture makes the wait below end on this run's capture, not on the one left
        // by the run before.
        p.window.Picture1->setPicture(QImage());
        p.choose(DesktopRegion, [&] { return !p.window.Picture1->picture().isNull() && p.window.isVisible(); });

        const QImage shot = p.picture();
        ASSERT_EQ(shot.size(), QSize(300, 300));
        EXPECT_EQ(countColour(shot, ours), 0);
        // All 90,000 pixels must have the colour behind. The count of our own colour above tells a
        // window still in the picture from an area that was not repainted.
        EXPECT_EQ(countColour(shot, behind), 300 * 300);
        // The next run's keys reach the menu only once the window, hidden for the capture, is
        // active again.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&p.window));
    }
    EXPECT_TRUE(p.errors.empty());
    EXPECT_FALSE(p.window.component().UseRegion().isTrue());
}

TEST(AdvancedCapture, ByHwndAndRegionByHwndShowTheToolbarsPixels)
{
    Program p;
    p.start();

    p.choose(ByHwnd, [&] { return !p.window.Picture1->picture().isNull(); });
    const QImage whole = p.picture();
    const QImage oracle = importWindow(p.window.Toolbar1->winId());
    ASSERT_FALSE(oracle.isNull());
    EXPECT_EQ(whole.size(), p.window.Toolbar1->size());
    EXPECT_EQ(differingPixels(whole, oracle), 0);

    // A picture from the first command is already showing, so the wait looks for the new size
    // instead of for any picture.
    p.choose(RegionByHwnd, [&] { return p.window.Picture1->picture().size() == QSize(50, 30); });
    // The region starts at column 10 and row 5 of the toolbar, so the same piece is cut from the
    // oracle.
    EXPECT_EQ(differingPixels(p.picture(), oracle.copy(10, 5, 50, 30)), 0);
    EXPECT_TRUE(p.errors.empty());
}

TEST(AdvancedCapture, RegionByHwndXtimesEndsWithTheToolbarsPieceAt510)
{
    Program p;
    p.start();

    // The size alone does not tell which piece is showing; the pixel comparison and RegionLeft
    // below do.
    p.choose(RegionByHwndXtimes, [&] { return p.window.Picture1->picture().size() == QSize(100, 30); });

    const QImage oracle = importWindow(p.window.Toolbar1->winId());
    ASSERT_FALSE(oracle.isNull());
    // The last piece covers the toolbar's columns 510 to 609 and rows 5 to 34.
    EXPECT_EQ(differingPixels(p.picture(), oracle.copy(510, 5, 100, 30)), 0);
    EXPECT_EQ(p.window.component().RegionLeft().toInt32(), 510);
    EXPECT_FALSE(p.window.component().UseRegion().isTrue());
    EXPECT_TRUE(p.errors.empty());
}

TEST(AdvancedCapture, DesktopRegionXtimesEndsWithThePieceAt210And220)
{
    TestDisplay display;
    // The pattern covers x 0 to 599 and y 0 to 799, which holds the whole last piece: x 210 to 409
    // and y 220 to 469.
    const xcb_window_t pattern = display.createCoordinateWindow(QRect(0, 0, 600, 800));
    Program p;
    p.start();
    p.window.move(640, 100);
    // The window manager carries out the move later, so the test waits until the frame has left
    // the pattern's 600 columns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.window.frameGeometry().left() >= 600; }, 5000));

    p.choose(DesktopRegionXtimes, [&] { return p.window.Picture1->picture().size() == QSize(200, 250); });

    const QImage shot = p.picture();
    int wrong = 0;
    // Each pixel must name its own place on the screen. The first is 210 << 12 | 220 = 0x0d20dc
    // and the last, at 409 and 469, is 0x1991d5, so a shift of even one pixel makes every
    // comparison fail.
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            wrong += (shot.pixel(x, y) & 0xffffff) != std::uint32_t((210 + x) << 12 | (220 + y));
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(p.window.component().RegionLeft().toInt32(), 210);
    EXPECT_EQ(p.window.component().RegionTop().toInt32(), 220);
    EXPECT_FALSE(p.window.component().UseRegion().isTrue());
    EXPECT_TRUE(p.errors.empty());
    display.destroy(pattern);
}

TEST(WindowSize, AWindowManagersResizeBelowTheMinimumEndsAtTheMinimum)
{
    TestDisplay display;
    Program p;
    p.start();

    // The request for 100 x 50 may be stopped by the window manager, which knows the minimum from
    // the size hint, or be undone by the resize step; the test accepts either.
    p.xdotool({"windowsize", std::to_string(p.window.winId()), "100", "50"},
              [&] {
                  // The server's frame first, then Qt's view of it.
                  return display.outerSize(xcb_window_t(p.window.winId())) == QSize(433, 200)
                      && p.window.frameGeometry().size() == QSize(433, 200);
              });

    // Repeats the wait's condition so that a timeout also prints the sizes reached, with the
    // minimum client size that was hinted.
    EXPECT_EQ(display.outerSize(xcb_window_t(p.window.winId())), QSize(433, 200))
        << "minimum client size " << p.window.minimumWidth() << " x " << p.window.minimumHeight();
    EXPECT_EQ(p.window.frameGeometry().size(), QSize(433, 200));
    // The resize step gives the picture the outer height, not the client height, so it is 200
    // although the title bar and menu take part of that.
    EXPECT_EQ(p.window.Picture1->height(), 200);
    EXPECT_TRUE(p.errors.empty());
}

} // namespace

int main(int argc, char** argv)
{
    // The screen must hold the windows placed above: the slow one reaches 1220 x 760. It is also
    // larger than 433 x 200, so the resize step does not lower the minimum to the work area.
    return tessagrab::testing::runQtTests(
        argc, argv, {.server = {{.width = 1280, .height = 800, .windowManager = true, .windowsManaged = true}}});
}
