#include "WindowWithRecorder.h"

#include <DisplayStep.h>
#include <PictureBox.h>

#include <QAction>
#include <QLabel>

#include <gtest/gtest.h>

using tessagrab::Picture;
using tessagrab::Variant;

namespace {

// Left half red, right half blue, so a scaled or shifted drawing shows.
Picture halves(int width, int height)
{
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[static_cast<std::size_t>(y) * width + x] = x < width / 2 ? 0xffff0000u : 0xff0000ffu;
    return Picture::copyOf(width, height, width * 4, pixels.data());
}

class PictureArea : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(w.window.LoadAndShow()); }
    QImage drawn() const { return w.window.Picture1->grab().toImage(); }

    tessagrab::testing::WindowWithRecorder<> w;
};

TEST_F(PictureArea, ALargePictureShowsItsTopLeftPartCutOffAtTheEdges)
{
    PictureBox& area = *w.window.Picture1;
    const QRect inside = area.contentsRect();
    const int width = inside.width() * 2 + 2;
    displayPicture(area, Variant::picture(halves(width, inside.height() * 3)));
    const QImage image = drawn();
    // Drawn at its own size from the inside's top-left corner: the whole
    // inside shows the red left half, the right half is cut off.
    for (const QPoint p : {inside.topLeft(), inside.bottomRight(), QPoint(inside.right(), inside.top()),
                           QPoint(inside.left(), inside.bottom() - 1)})
        EXPECT_EQ(image.pixel(p), qRgb(255, 0, 0)) << p.x() << "," << p.y();
    // The border stays a border.
    EXPECT_NE(image.pixel(0, 0), qRgb(255, 0, 0));
}

TEST_F(PictureArea, ASmallPictureLeavesTheRestInTheButtonFaceColour)
{
    PictureBox& area = *w.window.Picture1;
    const QPoint origin = area.contentsRect().topLeft();
    displayPicture(area, Variant::picture(halves(20, 10)));
    EXPECT_EQ(area.contextMenuPolicy(), Qt::ActionsContextMenu);
    for (const QAction* action : area.actions())
        EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
    const QImage image = drawn();
    EXPECT_EQ(image.pixel(origin), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(origin + QPoint(9, 9)), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(origin + QPoint(10, 0)), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(origin + QPoint(19, 9)), qRgb(0, 0, 255));
    const QRgb face = area.palette().color(QPalette::Button).rgb();
    EXPECT_EQ(image.pixel(origin + QPoint(20, 0)), face);
    EXPECT_EQ(image.pixel(origin + QPoint(0, 10)), face);
}

TEST_F(PictureArea, Label2StaysInFrontOfThePicture)
{
    PictureBox& area = *w.window.Picture1;
    displayPicture(area, Variant::picture(halves(2000, 2000)));
    const QImage image = drawn();
    const QRect label = w.window.Label2->geometry();
    // Its opaque background: the button face, not the picture's red.
    const QRgb face = area.palette().color(QPalette::Button).rgb();
    EXPECT_EQ(image.pixel(label.topLeft()), face);
    EXPECT_EQ(image.pixel(label.bottomRight()), face);
    EXPECT_EQ(image.pixel(label.topLeft() - QPoint(1, 1)), qRgb(255, 0, 0));
}

TEST_F(PictureArea, EmptyBeforeTheFirstCapture)
{
    EXPECT_TRUE(w.window.Picture1->picture().isNull());
    // Nothing to save or copy yet.
    for (const QAction* action : w.window.Picture1->actions())
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    const QImage image = drawn();
    const QPoint middle = w.window.Picture1->contentsRect().center() - QPoint(200, 0);
    EXPECT_EQ(image.pixel(middle), w.window.Picture1->palette().color(QPalette::Button).rgb());
}

// A screen capture's pad byte is whatever the X server left there (often 0).
// Qt copies it into targets that keep alpha, where it would turn the picture
// transparent: the picture area draws such pixels opaque on every target its
// window may paint into (the X11 backing store is ARGB32_Premultiplied).
TEST(PictureAreaTarget, DrawsPixelsWithAnUndefinedPadByteOpaque)
{
    constexpr int width = 37, height = 13;
    for (const QImage::Format target : {QImage::Format_RGB32, QImage::Format_ARGB32,
                                        QImage::Format_ARGB32_Premultiplied}) {
        for (const std::uint32_t pad : {0x00u, 0x5au}) {
            std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
            for (std::size_t i = 0; i < pixels.size(); ++i)
                pixels[i] = pad << 24 | (static_cast<std::uint32_t>(i) * 7919u & 0xffffffu);
            PictureBox area(nullptr);
            area.resize(width + 20, height + 20);
            area.setPicture(QImage(reinterpret_cast<const uchar*>(pixels.data()), width, height, width * 4,
                                   QImage::Format_RGB32));
            QImage drawn(area.size(), target);
            drawn.fill(Qt::green);
            area.render(&drawn);
            const QPoint origin = area.contentsRect().topLeft();
            int wrong = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    wrong += drawn.pixel(origin + QPoint(x, y)) != (0xff000000u | pixels[std::size_t(y) * width + x]);
            EXPECT_EQ(wrong, 0) << "target format " << target << ", pad byte " << pad;
        }
    }
}

} // namespace
