#pragma once

#include <cstdint>

namespace tessagrab {

// How the server lays out the pixels of one visual in a ZPixmap image.
struct VisualFormat {
    std::uint8_t depth = 0;
    std::uint8_t bitsPerPixel = 0;
    std::uint8_t scanlinePad = 0;
    std::uint32_t redMask = 0;
    std::uint32_t greenMask = 0;
    std::uint32_t blueMask = 0;
};

// What turns an image from the server into a picture's pixels, 0xAARRGGBB
// words in host order.
enum class PixelConversion {
    AsStored,          // 32 bits xRGB in host order: read as it is (XRGB32, pad byte undefined)
    SwapAndSetAlpha,   // 32 bits xRGB in the other byte order, into ARGB32 in place
    FromRgb565,        // 16 bits 5-6-5, into a new ARGB32 buffer
    FromMasks,         // any other TrueColor layout of 16 or 32 bits a pixel (depth 15: 5-5-5,
                       // depth 30: 10-10-10), channel by channel as the masks say, into a new ARGB32 buffer
    Unsupported,
};

PixelConversion pixelConversionFor(const VisualFormat& format, bool imageLsbFirst,
                                   bool hostLittleEndian);

// Bytes from one row to the next in an image of `width` pixels.
std::int64_t imageStride(const VisualFormat& format, std::int64_t width);

// Sets the alpha byte of every pixel to 0xff, in place: turns XRGB32 into
// ARGB32 for a reader that needs alpha.
void setAlpha(std::uint32_t* pixels, int width, int height, int strideBytes);
// Reverses the bytes of every pixel and sets its alpha to 0xff, in place.
void swapAndSetAlpha(std::uint32_t* pixels, int width, int height, int strideBytes);
// Widens 5-6-5 pixels (in the server's byte order) to opaque 0xAARRGGBB.
void convertRgb565(const std::uint8_t* source, int sourceStride, bool sourceLsbFirst,
                   std::uint32_t* target, int width, int height);

// Widens or narrows pixels of a FromMasks `format` (in the server's byte
// order) to opaque 0xAARRGGBB, each channel scaled so that full stays full.
void convertByMasks(const VisualFormat& format, const std::uint8_t* source, int sourceStride, bool sourceLsbFirst,
                    std::uint32_t* target, int width, int height);
// The pixel value of the opaque `argb` in a FromMasks `format`, and a row of
// picture pixels as one row of a ZPixmap image in it (2 or 4 bytes a pixel,
// in the server's byte order).
std::uint32_t pixelValueByMasks(const VisualFormat& format, std::uint32_t argb);
void packRowByMasks(const VisualFormat& format, bool imageLsbFirst, const std::uint32_t* argb, int width,
                    std::uint8_t* out);

// The other way, to show a picture on the screen: the pixel value of the
// opaque `argb` in a format that `conversion` reads (for a GC's colour).
std::uint32_t pixelValue(PixelConversion conversion, std::uint32_t argb);
// `width` picture pixels as one row of a ZPixmap image in that format, in
// the server's byte order: 4 or 2 bytes a pixel at `out`.
void packRow(PixelConversion conversion, bool imageLsbFirst, const std::uint32_t* argb, int width,
             std::uint8_t* out);

} // namespace tessagrab
