// The picture area on a scaled screen (QT_SCALE_FACTOR, from the argument
// --scale-factor=F of the test's registration: 2 and 1.5), on a private Xvfb
// with openbox: a picture shows one picture pixel on one screen pixel, read
// back from the X server.
#include "QtTestMain.h"
#include "TestConnection.h"
#include "WindowWithRecorder.h"

#include <DisplayStep.h>
#include <PictureBox.h>

#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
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

// What the screen shows: 0xRRGGBB per pixel.
struct ScreenPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y * width + x)]; }

    std::optional<QPoint> find(std::uint32_t colour) const
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (at(x, y) == colour)
                    return QPoint(x, y);
        return std::nullopt;
    }
};

ScreenPixels readScreen()
{
    const tessagrab::testing::TestConnection connection;
    const int width = connection.screen().width_in_pixels;
    const int height = connection.screen().height_in_pixels;
    return {width, height, connection.rootPixels(0, 0, width, height)};
}

TEST(ScaledScreen, APictureShowsOnePicturePixelOnOneScreenPixel)
{
    const char* factor = std::getenv("QT_SCALE_FACTOR");
    ASSERT_NE(factor, nullptr);
    const double scale = std::atof(factor);
    Window w;
    ASSERT_TRUE(w.window.LoadAndShow());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    ASSERT_DOUBLE_EQ(w.window.Picture1->devicePixelRatioF(), scale);

    const Picture picture = pattern();
    displayPicture(*w.window.Picture1, Variant::picture(picture));
    ScreenPixels shown;
    std::optional<QPoint> origin;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        shown = readScreen();
        return (origin = shown.find(patternAt(0, 0))).has_value();
    }, 10000));

    // Where the picture area's inside starts, in screen pixels, to the pixel.
    const QPointF inside = QPointF(w.window.Picture1->mapToGlobal(w.window.Picture1->contentsRect().topLeft()));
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
    // Before Qt starts, which reads the scale once.
    const std::string_view option = "--scale-factor=";
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]).starts_with(option))
            setenv("QT_SCALE_FACTOR", argv[i] + option.size(), 1);
    return tessagrab::testing::runQtTests(
        argc, argv, {.server = {{.width = 2560, .height = 1600, .windowManager = true, .windowsManaged = true}}});
}
