// The picture area on a scaled screen (QT_SCALE_FACTOR, set by the test's
// registration: 2 and 1.5), on a private Xvfb with openbox: a picture shows
// one picture pixel on one screen pixel, read back from the X server.
#include "WindowWithRecorder.h"
#include "XvfbServer.h"

#include <DisplayStep.h>
#include <PictureBox.h>

#include <QApplication>
#include <QTest>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace {

using tessagrab::Picture;
using tessagrab::Variant;
using Window = tessagrab::testing::WindowWithRecorder<>;

// Every pixel tells where it stands in the picture: 0xC0 in the top byte,
// then nine bits of x and nine of y. A pixel drawn twice or left out shows.
constexpr int side = 300;
constexpr std::uint32_t marker = 0xc00000;
std::uint32_t patternAt(int x, int y)
{
    return marker | std::uint32_t(x) << 9 | std::uint32_t(y);
}

Picture pattern()
{
    std::vector<std::uint32_t> pixels(side * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            pixels[std::size_t(y * side + x)] = 0xff000000u | patternAt(x, y);
    return Picture::copyOf(side, side, side * 4, pixels.data());
}

// What the X server holds of a window: 0xRRGGBB per pixel.
struct WindowPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y * width + x)] & 0xffffff; }

    std::optional<QPoint> find(std::uint32_t colour) const
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (at(x, y) == colour)
                    return QPoint(x, y);
        return std::nullopt;
    }
};

WindowPixels readWindow(xcb_window_t window)
{
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> c(xcb_connect(nullptr, nullptr),
                                                                         &xcb_disconnect);
    const std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(c.get(), xcb_get_geometry(c.get(), window), nullptr), &std::free);
    if (!geometry)
        return {};
    const std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
        xcb_get_image_reply(c.get(),
                            xcb_get_image(c.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, geometry->width,
                                          geometry->height, ~0u),
                            nullptr),
        &std::free);
    if (!image)
        return {};
    const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image.get()));
    return {geometry->width, geometry->height,
            std::vector<std::uint32_t>(data, data + std::size_t(geometry->width) * geometry->height)};
}

TEST(ScaledScreen, APictureShowsOnePicturePixelOnOneScreenPixel)
{
    const double scale = std::atof(std::getenv("QT_SCALE_FACTOR"));
    Window w;
    ASSERT_TRUE(w.window.LoadAndShow());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    ASSERT_DOUBLE_EQ(w.window.Picture1->devicePixelRatioF(), scale);

    const Picture picture = pattern();
    displayPicture(*w.window.Picture1, Variant::picture(picture));
    WindowPixels shown;
    std::optional<QPoint> origin;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        shown = readWindow(xcb_window_t(w.window.winId()));
        return (origin = shown.find(patternAt(0, 0))).has_value();
    }, 10000));

    // Where the picture area's inside starts, in screen pixels, to the pixel.
    const QPointF inside = QPointF(w.window.Picture1->mapTo(&w.window, w.window.Picture1->contentsRect().topLeft()));
    EXPECT_LE(std::abs(origin->x() - inside.x() * scale), 1.0);
    EXPECT_LE(std::abs(origin->y() - inside.y() * scale), 1.0);
    int wrong = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            wrong += shown.at(origin->x() + x, origin->y() + y) != patternAt(x, y);
    EXPECT_EQ(wrong, 0);
    // Right and below of it, the area's own colour.
    const std::uint32_t face = w.window.Picture1->palette().color(QPalette::Button).rgb() & 0xffffff;
    EXPECT_EQ(shown.at(origin->x() + side, origin->y()), face);
    EXPECT_EQ(shown.at(origin->x(), origin->y() + side), face);
    // Drawn from the captured pixels themselves, not from a copy.
    EXPECT_EQ(w.window.Picture1->picture().constBits(), reinterpret_cast<const uchar*>(picture.pixels()));
    EXPECT_TRUE(w.errors.empty());
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    if (!std::getenv("QT_SCALE_FACTOR")) {
        std::fprintf(stderr, "set QT_SCALE_FACTOR\n");
        return 1;
    }
    tessagrab::testing::XvfbServer server({.width = 2560, .height = 1600, .windowManager = true, .windowsManaged = true});
    server.exportDisplay();
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return RUN_ALL_TESTS();
}
