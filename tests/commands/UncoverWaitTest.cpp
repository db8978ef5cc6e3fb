// Hiding a window and waiting until the screen shows what lay behind it, on a
// private Xvfb with openbox, behind a program that takes 40 ms to repaint.
#include "ScreenSettling.h"

#include "ChildProcess.h"
#include "QtTestMain.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

using tessagrab::testing::ChildProcess;
using namespace std::chrono_literals;

constexpr std::uint32_t behindColour = 0x2060a0;
constexpr QRgb ourColour = 0x13f7a1;  // no other pixel on the screen has it

// Reads pixels of the root window on a connection of the test's own.
class Screen {
public:
    Screen() : connection_(xcb_connect(nullptr, nullptr), &xcb_disconnect)
    {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_.get())).data->root;
    }

    // 0xRRGGBB of every pixel in the rectangle, row by row.
    std::vector<std::uint32_t> pixels(const QRect& r) const
    {
        xcb_connection_t* c = connection_.get();
        std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
            xcb_get_image_reply(c,
                                xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, std::int16_t(r.x()),
                                              std::int16_t(r.y()), std::uint16_t(r.width()),
                                              std::uint16_t(r.height()), ~0u),
                                nullptr),
            &std::free);
        if (!image)
            throw std::runtime_error("GetImage failed");
        const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image.get()));
        std::vector<std::uint32_t> out(data, data + r.width() * r.height());
        for (auto& pixel : out)
            pixel &= 0xffffff;
        return out;
    }

    std::size_t count(const QRect& r, std::uint32_t colour) const
    {
        const auto all = pixels(r);
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), colour));
    }

private:
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection_;
    xcb_window_t root_ = 0;
};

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

    const Screen screen;
    for (int run = 0; run < 10; ++run) {
        SCOPED_TRACE(run);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen.count(probe, ourColour) == std::size_t(probe.width() * probe.height()); }, 5000));

        EXPECT_TRUE(hideUntilUncovered(window));

        EXPECT_EQ(screen.count(screenRect, ourColour), 0u);
        EXPECT_EQ(screen.count(probe, behindColour), std::size_t(probe.width() * probe.height()));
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
