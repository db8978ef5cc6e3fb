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
    const Picture png = decodePng(Picture(2, 2, 12, pixels.data(), nullptr).encodePng());
    EXPECT_EQ(png.pixel(0, 1), 0xff778899u);
    EXPECT_EQ(png.pixel(1, 1), 0xffaabbccu);
    EXPECT_EQ(decodeBmp(Picture(2, 2, 12, pixels.data(), nullptr).encodeBmp()).pixel(1, 0), 0xff445566u);
}

TEST(PictureEncoding, RefusesAnEmptyPicture)
{
    EXPECT_THROW(Picture().encodePng(), std::runtime_error);
}

} // namespace
