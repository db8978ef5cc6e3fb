/*
 * Encodes pictures as PNG and BMP, decodes them with the test helpers and compares the pixels with
 * the source. The round trip runs over several sizes; further tests build pictures on hand-made
 * buffers to cover padded rows and the undefined top byte of XRGB pixels.
 */
#include <tessagrab/Picture.h>

#include "PictureFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using tessagrab::Picture;
using tessagrab::testing::decodeBmp;
using tessagrab::testing::decodePng;
using tessagrab::testing::noisePicture;

struct Size {
    int width;
    int height;
};

class PictureEncodingSizes : public ::testing::TestWithParam<Size> {};

TEST_P(PictureEncodingSizes, PngAndBmpDecodeToThePixels)
{
    const Picture picture = noisePicture(GetParam().width, GetParam().height, 7);
    const Picture png = decodePng(picture.encodePng());
    const Picture bmp = decodeBmp(picture.encodeBmp());
    for (const Picture* decoded : {&png, &bmp}) {
        // The sizes come first because the loops read the decoded picture within the source's
        // bounds. ASSERT stops at the first wrong pixel, where 640 by 480 could otherwise report
        // 307200 failures.
        ASSERT_EQ(decoded->width(), picture.width());
        ASSERT_EQ(decoded->height(), picture.height());
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                ASSERT_EQ(decoded->pixel(x, y), picture.pixel(x, y)) << "at " << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Encoding, PictureEncodingSizes,
                         ::testing::Values(Size{1, 1}, Size{3, 2}, Size{17, 5}, Size{640, 480}));

TEST(PictureEncoding, ReadsRowsByTheirStride)
{
    // A picture whose rows are padded: the padding must not show.
    std::vector<std::uint32_t> pixels{0xff112233, 0xff445566, 0xdeadbeef, 0xff778899, 0xffaabbcc, 0xdeadbeef};
    // The stride of 12 bytes is three pixels for a width of two, so row 1 starts at index 3. A
    // reader that took the rows as tight would start it at index 2 and return 0xdeadbeef.
    const Picture png = decodePng(Picture(2, 2, 12, pixels.data(), nullptr).encodePng());
    EXPECT_EQ(png.pixel(0, 1), 0xff778899u);
    EXPECT_EQ(png.pixel(1, 1), 0xffaabbccu);
    EXPECT_EQ(decodeBmp(Picture(2, 2, 12, pixels.data(), nullptr).encodeBmp()).pixel(1, 0), 0xff445566u);
}

TEST(PictureEncoding, AnXrgbPictureIsOpaqueWhateverItsPadByte)
{
    for (const std::uint32_t pad : {0x00u, 0x5au, 0xffu}) {
        std::vector<std::uint32_t> pixels{0x112233, 0x445566, 0x778899, 0xaabbcc, 0xddeeff, 0x000000};
        for (std::uint32_t& pixel : pixels)
            pixel |= pad << 24;
        const Picture picture(3, 2, 12, pixels.data(), nullptr, tessagrab::PixelFormat::XRGB32);
        const Picture copy = Picture::copyOf(3, 2, 12, pixels.data(), tessagrab::PixelFormat::XRGB32);
        const Picture png = decodePng(picture.encodePng());
        const Picture bmp = decodeBmp(picture.encodeBmp());  // the file's fourth byte, as stored
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                // The OR sets the whole top byte, whatever the pad: 0x5a112233 must read as
                // 0xff112233. The rows are tight here, 12 bytes for three pixels, so the index is
                // y * 3 + x.
                const std::uint32_t expected = 0xff000000u | pixels[std::size_t(y) * 3 + x];
                EXPECT_EQ(picture.pixel(x, y), expected) << "pad " << pad;
                EXPECT_EQ(copy.pixel(x, y), expected) << "pad " << pad;
                EXPECT_EQ(png.pixel(x, y), expected) << "pad " << pad;
                EXPECT_EQ(bmp.pixel(x, y), expected) << "pad " << pad;
            }
    }
}

TEST(PictureEncoding, RefusesAnEmptyPicture)
{
    EXPECT_THROW(Picture().encodePng(), std::runtime_error);
}

} // namespace
