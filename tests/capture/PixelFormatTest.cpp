/*
 * Checks the translation between the pixel layouts of X servers and 32-bit ARGB, in both
 * directions. A layout and the two byte orders first select a conversion; the other tests then run
 * the conversions on small buffers, with the expected words written out or worked out from the
 * input. Packing is checked mostly by converting the packed bytes back, so those tests rely on the
 * reading functions that are also tested against fixed values here. Strides are in bytes
 * throughout, and widths in pixels.
 */
#include "pixels/PixelFormat.h"

#include <gtest/gtest.h>

#include <bit>

#include <tuple>
#include <vector>

using namespace tessagrab;

namespace {

constexpr VisualFormat xrgb24{.depth = 24, .bitsPerPixel = 32, .scanlinePad = 32,
                              .redMask = 0xff0000, .greenMask = 0xff00, .blueMask = 0xff};
// Has the masks of xrgb24 and differs in depth alone, so the two together show that the extra
// eight bits of depth don't change the choice.
constexpr VisualFormat argb32{.depth = 32, .bitsPerPixel = 32, .scanlinePad = 32,
                              .redMask = 0xff0000, .greenMask = 0xff00, .blueMask = 0xff};
constexpr VisualFormat rgb565{.depth = 16, .bitsPerPixel = 16, .scanlinePad = 32,
                              .redMask = 0xf800, .greenMask = 0x07e0, .blueMask = 0x001f};
constexpr VisualFormat bgr24{.depth = 24, .bitsPerPixel = 32, .scanlinePad = 32,
                             .redMask = 0xff, .greenMask = 0xff00, .blueMask = 0xff0000};
// Three bytes to a pixel: the masks are those of xrgb24, so it is the pixel size that rules this
// layout out.
constexpr VisualFormat packed24{.depth = 24, .bitsPerPixel = 24, .scanlinePad = 32,
                                .redMask = 0xff0000, .greenMask = 0xff00, .blueMask = 0xff};
constexpr VisualFormat indexed8{.depth = 8, .bitsPerPixel = 8, .scanlinePad = 32};
// Uses 15 of the 16 bits; the top bit belongs to no channel and must not affect the colour.
constexpr VisualFormat rgb555{.depth = 15, .bitsPerPixel = 16, .scanlinePad = 32,
                              .redMask = 0x7c00, .greenMask = 0x03e0, .blueMask = 0x001f};
// Ten bits to a channel, red in bits 20 to 29, green in 10 to 19 and blue in 0 to 9, which leaves
// the top two bits unused.
constexpr VisualFormat rgb101010{.depth = 30, .bitsPerPixel = 32, .scanlinePad = 32,
                                 .redMask = 0x3ff00000, .greenMask = 0xffc00, .blueMask = 0x3ff};
// Red holds bits 12 to 15 and 20 to 23 with nothing between, so no single shift and width
// describes it.
constexpr VisualFormat gapped{.depth = 24, .bitsPerPixel = 32, .scanlinePad = 32,
                              .redMask = 0xf0f000, .greenMask = 0x000f00, .blueMask = 0xff};
// Bit 16 lies in both the red and the green mask.
constexpr VisualFormat overlapping{.depth = 24, .bitsPerPixel = 32, .scanlinePad = 32,
                                   .redMask = 0xff0000, .greenMask = 0x1ff00, .blueMask = 0xff};

TEST(PixelFormat, MapsEachScreenFormatToItsConversion)
{
    struct Case {
        const char* name;
        VisualFormat format;
        bool lsbFirst, hostLittle;
        PixelConversion expected;
    };
    // For the 8-8-8 layout what counts is whether the two byte orders agree, not which they are:
    // two big-endian sides need no swap. The mask conversion is chosen even where the orders
    // differ, as for depth 30, since convertByMasks is told the byte order itself.
    const Case cases[] = {
        {"depth 24, same byte order", xrgb24, true, true, PixelConversion::AsStored},
        {"depth 24, both big-endian", xrgb24, false, false, PixelConversion::AsStored},
        {"depth 24, other byte order", xrgb24, false, true, PixelConversion::SwapAndSetAlpha},
        {"depth 32", argb32, true, true, PixelConversion::AsStored},
        {"depth 16, 5-6-5", rgb565, true, true, PixelConversion::FromRgb565},
        {"blue and red swapped", bgr24, true, true, PixelConversion::FromMasks},
        {"depth 15, 5-5-5", rgb555, true, true, PixelConversion::FromMasks},
        {"depth 30, 10-10-10", rgb101010, false, true, PixelConversion::FromMasks},
        {"a mask with a gap", gapped, true, true, PixelConversion::Unsupported},
        {"masks that overlap", overlapping, true, true, PixelConversion::Unsupported},
        {"24 bits per pixel", packed24, true, true, PixelConversion::Unsupported},
        {"8-bit colour map", indexed8, true, true, PixelConversion::Unsupported},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pixelConversionFor(c.format, c.lsbFirst, c.hostLittle), c.expected) << c.name;
}

TEST(PixelFormat, RowsArePaddedToTheScanlinePad)
{
    // Seven pixels of 4 bytes end on a 32-bit boundary already, so nothing is added.
    EXPECT_EQ(imageStride(xrgb24, 7), 28);
    EXPECT_EQ(imageStride(rgb565, 3), 8);  // 6 bytes, padded to 32 bits
    EXPECT_EQ(imageStride(rgb565, 4), 8);
}

TEST(PixelFormat, SetsAlphaOnEveryPixelAndLeavesThePaddingAlone)
{
    // Two rows of three pixels, a stride of four: the fourth is padding.
    std::vector<std::uint32_t> pixels{0x00123456, 0x7f000000, 0xffabcdef, 0x00000042,
                                      0x00000000, 0x00ffffff, 0x01020304, 0x00000043};
    // The two padding words, 0x42 and 0x43, must keep a zero top byte: a loop over the whole
    // buffer instead of row by row would change them.
    setAlpha(pixels.data(), 3, 2, 16);
    EXPECT_EQ(pixels, (std::vector<std::uint32_t>{0xff123456, 0xff000000, 0xffabcdef, 0x00000042,
                                                  0xff000000, 0xffffffff, 0xff020304, 0x00000043}));
    std::vector<std::uint32_t> tight{0x00123456, 0x00000001};
    setAlpha(tight.data(), 2, 1, 8);
    EXPECT_EQ(tight, (std::vector<std::uint32_t>{0xff123456, 0xff000001}));

    // Long runs go four pixels at a time, with a remainder; rows with padding the same.
    for (const auto& [width, height, strideBytes] : {std::tuple{37, 3, 37 * 4}, std::tuple{19, 4, 24 * 4}}) {
        // 37 leaves one pixel after nine groups of four, and 19 leaves three after four groups.
        // The second case also has five padding pixels at the end of each row.
        const int stridePixels = strideBytes / 4;
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(stridePixels * height));
        // The mask clears the top byte, so an alpha of 0xff afterwards can come from setAlpha
        // alone.
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<std::uint32_t>(i * 0x010203u) & 0x00ffffffu;
        const std::vector<std::uint32_t> before = pixels;
        setAlpha(pixels.data(), width, height, strideBytes);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            // The column is the index modulo the stride: in the case 19 wide with a stride of 24,
            // columns 19 to 23 are padding and must equal the copy taken before.
            const bool padding = static_cast<int>(i % stridePixels) >= width;
            ASSERT_EQ(pixels[i], padding ? before[i] : (before[i] | 0xff000000u)) << width << " wide, pixel " << i;
        }
    }
}

TEST(PixelFormat, SwapsBytesFromTheOtherOrder)
{
    // The swap must come before the alpha: 0x56341200 turns into 0x00123456, and then its top byte
    // is set. The other way round, the 0xff would end up in the blue byte.
    std::vector<std::uint32_t> pixels{0x56341200, 0xefcdab00};
    swapAndSetAlpha(pixels.data(), 2, 1, 8);
    EXPECT_EQ(pixels, (std::vector<std::uint32_t>{0xff123456, 0xffabcdef}));
}

TEST(PixelFormat, WidensRgb565SoThatFullScaleStaysFull)
{
    // white, red, green, blue, black, and a mid grey, least significant byte first
    const std::uint16_t values[] = {0xffff, 0xf800, 0x07e0, 0x001f, 0x0000, 0x8410};
    std::vector<std::uint8_t> lsb, msb;
    for (std::uint16_t v : values) {
        lsb.insert(lsb.end(), {static_cast<std::uint8_t>(v & 0xff), static_cast<std::uint8_t>(v >> 8)});
        msb.insert(msb.end(), {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v & 0xff)});
    }
    // A plain shift would leave white at 0xf8 instead of 0xff. The grey 0x8410 has red and blue at
    // 16 of 31, which widen to 0x84, but green at 32 of 63, which widens to 0x82, so its channels
    // differ slightly.
    const std::vector<std::uint32_t> expected{0xffffffff, 0xffff0000, 0xff00ff00, 0xff0000ff, 0xff000000, 0xff848284};
    for (const auto& [bytes, lsbFirst] : {std::pair{lsb, true}, std::pair{msb, false}}) {
        std::vector<std::uint32_t> out(6);
        // One row of six two-byte pixels, hence the stride of 12.
        convertRgb565(bytes.data(), 12, lsbFirst, out.data(), 6, 1);
        EXPECT_EQ(out, expected) << (lsbFirst ? "LSB first" : "MSB first");
    }
}

TEST(PixelFormat, PackedRowsReadBackAsThePicture)
{
    // Colours that 5-6-5 holds exactly, so that every way round is lossless.
    const std::vector<std::uint32_t> picture{0xffffffff, 0xffff0000, 0xff00ff00, 0xff0000ff, 0xff000000, 0xff848284};
    const bool host = std::endian::native == std::endian::little;
    for (const bool lsbFirst : {true, false}) {
        SCOPED_TRACE(lsbFirst ? "LSB first" : "MSB first");
        std::vector<std::uint8_t> narrow(12);
        packRow(PixelConversion::FromRgb565, lsbFirst, picture.data(), 6, narrow.data());
        std::vector<std::uint32_t> widened(6);
        convertRgb565(narrow.data(), 12, lsbFirst, widened.data(), 6, 1);
        EXPECT_EQ(widened, picture);

        // An image in the host's byte order is stored as it is, and one in the other order is
        // swapped. Both cases occur on any host, because the loop tries both orders. The reading
        // function chosen below must match this value.
        const PixelConversion wide = lsbFirst == host ? PixelConversion::AsStored : PixelConversion::SwapAndSetAlpha;
        std::vector<std::uint32_t> words(6);
        packRow(wide, lsbFirst, picture.data(), 6, reinterpret_cast<std::uint8_t*>(words.data()));
        (wide == PixelConversion::AsStored ? setAlpha : swapAndSetAlpha)(words.data(), 6, 1, 24);
        EXPECT_EQ(words, picture);
    }
    // Each channel keeps its top bits: 0x3d gives 7, 0xae gives 43 and 0xe9 gives 29, together
    // 0x3d7d. Rounding to the nearest would make the blue 28, so this differs from the way the
    // mask functions scale.
    EXPECT_EQ(pixelValue(PixelConversion::FromRgb565, 0xff3daee9), 0x3d7du);
    // The alpha byte is dropped from the pixel value.
    EXPECT_EQ(pixelValue(PixelConversion::AsStored, 0xff3daee9), 0x3daee9u);
}

// The layouts that go channel by channel: what each reads as, both byte
// orders, and back.
TEST(PixelFormat, MaskedLayoutsScaleEachChannel)
{
    struct Case {
        const char* name;
        VisualFormat format;
        std::uint32_t pixel; // in the layout
        std::uint32_t argb;  // what it reads as
    };
    // Channels scale by their own maximum and round to the nearest. 16 of 31 is 131.6 of 255, so
    // 0x84; of 1023, 513 gives 127.9, so 0x80, 256 gives 63.8, so 0x40, and 1 gives 0.2, so 0. The
    // rows with just the unused bits set must read as black.
    const Case cases[] = {
        {"5-5-5 white", rgb555, 0x7fff, 0xffffffff},
        {"5-5-5 red", rgb555, 0x7c00, 0xffff0000},
        {"5-5-5 middle grey", rgb555, 0x4210, 0xff848484}, // 16 of 31
        {"5-5-5 the unused top bit", rgb555, 0x8000, 0xff000000},
        {"10-10-10 white", rgb101010, 0x3fffffff, 0xffffffff},
        {"10-10-10 blue", rgb101010, 0x3ff, 0xff0000ff},
        {"10-10-10 fine steps round", rgb101010, 0x20140001, 0xff804000}, // 513, 256, 1 of 1023
        {"10-10-10 the top two bits", rgb101010, 0xc0000000, 0xff000000},
        {"8-8-8 blue and red swapped", bgr24, 0x0000ff, 0xffff0000},
    };
    for (const Case& c : cases) {
        for (const bool lsbFirst : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (lsbFirst ? ", LSB first" : ", MSB first"));
            const int bytes = c.format.bitsPerPixel / 8;
            std::vector<std::uint8_t> image(static_cast<std::size_t>(bytes));
            // Lays the pixel out byte by byte, independent of the host's order: 0x7c00 becomes 00
            // 7c with the least significant byte first, and 7c 00 otherwise.
            for (int i = 0; i < bytes; ++i)
                image[static_cast<std::size_t>(i)] =
                    static_cast<std::uint8_t>(c.pixel >> (8 * (lsbFirst ? i : bytes - 1 - i)));
            std::uint32_t argb = 0;
            convertByMasks(c.format, image.data(), bytes, lsbFirst, &argb, 1, 1);
            EXPECT_EQ(argb, c.argb);

            // Back again: the nearest value of each channel.
            std::vector<std::uint8_t> packed(static_cast<std::size_t>(bytes));
            packRowByMasks(c.format, lsbFirst, &argb, 1, packed.data());
            std::uint32_t again = 0;
            convertByMasks(c.format, packed.data(), bytes, lsbFirst, &again, 1, 1);
            // Compares colours and not the packed bytes, which may differ from the input: ten-bit
            // 513 reads as 0x80, which packs to 514, and that reads as 0x80 again. Unused bits
            // that were set are not recovered either.
            EXPECT_EQ(again, c.argb);
        }
    }
    EXPECT_EQ(pixelValueByMasks(rgb555, 0xffff0000), 0x7c00u);
    EXPECT_EQ(pixelValueByMasks(rgb101010, 0xff808080), 0x20280a02u); // 514 of 1023 each
}

TEST(PixelFormat, TenBitChannelsKeepEveryEightBitValue)
{
    std::vector<std::uint32_t> picture;
    // Red rises, green falls and blue steps by 7, which is odd and so reaches all 256 values too.
    // Each channel thus covers its full range, and as they run differently, mixed-up channels
    // would show.
    for (std::uint32_t v = 0; v < 256; ++v)
        picture.push_back(0xff000000 | v << 16 | (255 - v) << 8 | (v * 7 % 256));
    std::vector<std::uint8_t> packed(picture.size() * 4);
    packRowByMasks(rgb101010, true, picture.data(), static_cast<int>(picture.size()), packed.data());
    std::vector<std::uint32_t> back(picture.size());
    convertByMasks(rgb101010, packed.data(), static_cast<int>(packed.size()), true, back.data(),
                   static_cast<int>(picture.size()), 1);
    // Equality holds because the ten-bit steps are about four times finer: rounding to the nearest
    // one moves a value by at most an eighth of an eight-bit step, and rounding back removes that.
    EXPECT_EQ(back, picture);
}

} // namespace
