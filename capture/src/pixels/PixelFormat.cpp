/*
 * Converts pixels between an X visual's layout and 0xAARRGGBB words, in both directions.
 * pixelConversionFor() picks the conversion, and the caller then uses the functions that belong to
 * it: in place for 32-bit xRGB, into a separate buffer for 5-6-5 and mask-described formats. The
 * mask functions share channelsOf(), which checks the masks and finds each channel's position.
 * Byte order matters only where pixels are read or written as bytes; pixel values themselves are
 * plain numbers.
 */
#include "pixels/PixelFormat.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <optional>

namespace tessagrab {

namespace {

constexpr std::uint32_t opaque = 0xff000000u;

std::uint32_t* rowAt(std::uint32_t* pixels, int y, int strideBytes)
{
    return reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(pixels) +
                                            static_cast<std::ptrdiff_t>(y) * strideBytes);
}

// Four pixels at a time: one 16-byte register, which every x86-64 has (SSE2)
// and the compiler maps to SIMD on other targets too, where the plain loop
// stays one pixel at a time at -O2. Wider vectors than the target's
// registers are worse: without AVX, GCC passes 32-byte ones through the
// stack, which halved the speed.
using FourPixels = std::uint32_t __attribute__((vector_size(16)));

void setAlphaOfRun(std::uint32_t* pixels, std::size_t count)
{
    std::size_t i = 0;
    // Ten pixels make two blocks of four, and the loop after this one handles the last two.
    for (; i + 4 <= count; i += 4) {
        FourPixels block;
        // Copying through memcpy allows pixels that are not aligned to 16 bytes.
        std::memcpy(&block, pixels + i, sizeof block);
        block |= opaque;
        std::memcpy(pixels + i, &block, sizeof block);
    }
    for (; i < count; ++i)
        pixels[i] |= opaque;
}

// Scales a channel of `bits` bits to 8, so that full scale stays full scale.
std::uint32_t widen(std::uint32_t value, int bits)
{
    // Adding half the divisor rounds to nearest. For 5 bits, 16 gives (4080 + 15) / 31 = 132 and
    // 31 gives 255.
    return (value * 255u + ((1u << bits) - 1) / 2) / ((1u << bits) - 1);
}

// Where one channel lies in a pixel value: `bits` bits from `shift` up.
struct Channel {
    int shift = 0;
    int bits = 0;
    std::uint32_t max() const { return (1u << bits) - 1; }
};

// The channel of a mask of 1 to 16 contiguous bits; none otherwise.
std::optional<Channel> channelOf(std::uint32_t mask)
{
    if (mask == 0)
        return std::nullopt;
    // The lowest set bit gives the shift and the number of set bits the width: 0x7c00 becomes
    // shift 10, 5 bits.
    const Channel channel{std::countr_zero(mask), std::popcount(mask)};
    // A mask with gaps fails the comparison: 0x5 has two bits set but is not 3. The width is
    // tested first because max() must not shift by 32; 16 bits also keep the products in rescale()
    // within 32 bits when the other side has 8.
    if (channel.bits > 16 || (mask >> channel.shift) != channel.max())
        return std::nullopt;
    return channel;
}

struct Channels {
    Channel red, green, blue;
};

std::optional<Channels> channelsOf(const VisualFormat& format)
{
    const auto red = channelOf(format.redMask), green = channelOf(format.greenMask), blue = channelOf(format.blueMask);
    // Overlapping masks are refused, as one bit cannot belong to two channels.
    if (!red || !green || !blue || (format.redMask & format.greenMask) || (format.redMask & format.blueMask) ||
        (format.greenMask & format.blueMask))
        return std::nullopt;
    return Channels{*red, *green, *blue};
}

// A channel's value scaled from `from` to `to` bits, rounded: full stays full.
std::uint32_t rescale(std::uint32_t value, std::uint32_t fromMax, std::uint32_t toMax)
{
    // From 10 bits to 8, 512 gives (512 * 255 + 511) / 1023 = 128. channelOf() refuses empty
    // masks, so fromMax is at least 1.
    return (value * toMax + fromMax / 2) / fromMax;
}

std::uint32_t readPixel(const std::uint8_t* bytes, int count, bool lsbFirst)
{
    std::uint32_t value = 0;
    // Bytes 0x34 0x12 read as 0x1234 with the low byte first and as 0x3412 otherwise; writePixel()
    // is the inverse.
    for (int i = 0; i < count; ++i)
        value |= std::uint32_t{bytes[i]} << (8 * (lsbFirst ? i : count - 1 - i));
    return value;
}

void writePixel(std::uint32_t value, std::uint8_t* bytes, int count, bool lsbFirst)
{
    for (int i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * (lsbFirst ? i : count - 1 - i)));
}

} // namespace

PixelConversion pixelConversionFor(const VisualFormat& format, bool imageLsbFirst,
                                   bool hostLittleEndian)
{
    const bool xrgb = format.redMask == 0xff0000u && format.greenMask == 0x00ff00u &&
                      format.blueMask == 0x0000ffu;
    // The fixed layouts are tested before the general one, since channelsOf() would accept their
    // masks too and lead to the slower path through the masks.
    if (format.bitsPerPixel == 32 && (format.depth == 24 || format.depth == 32) && xrgb)
        return imageLsbFirst == hostLittleEndian ? PixelConversion::AsStored
                                                 : PixelConversion::SwapAndSetAlpha;
    const bool rgb565 = format.redMask == 0xf800u && format.greenMask == 0x07e0u &&
                        format.blueMask == 0x001fu;
    if (format.bitsPerPixel == 16 && format.depth == 16 && rgb565)
        return PixelConversion::FromRgb565;
    // Reached by other channel orders and widths, such as blue in the high bits; 24 bits a pixel
    // is not handled.
    if ((format.bitsPerPixel == 16 || format.bitsPerPixel == 32) && channelsOf(format))
        return PixelConversion::FromMasks;
    return PixelConversion::Unsupported;
}

std::int64_t imageStride(const VisualFormat& format, std::int64_t width)
{
    const std::int64_t pad = format.scanlinePad > 0 ? format.scanlinePad : 32;
    const std::int64_t bits = width * format.bitsPerPixel;
    // Rounds up to whole pad units, then turns bits into bytes: 5 pixels of 16 bits are 80 bits,
    // padded to 96, so 12 bytes.
    return (bits + pad - 1) / pad * pad / 8;
}

void setAlpha(std::uint32_t* pixels, int width, int height, int strideBytes)
{
    // Without padding between rows the picture is a single run, which saves the leftover loop at
    // each row's end. Otherwise only the pixels are touched, not the padding.
    if (strideBytes == width * 4) {
        setAlphaOfRun(pixels, static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        return;
    }
    for (int y = 0; y < height; ++y)
        setAlphaOfRun(rowAt(pixels, y, strideBytes), static_cast<std::size_t>(width));
}

void swapAndSetAlpha(std::uint32_t* pixels, int width, int height, int strideBytes)
{
    for (int y = 0; y < height; ++y) {
        std::uint32_t* row = rowAt(pixels, y, strideBytes);
        // The swap moves the undefined pad byte to the top, where the alpha then covers it:
        // 0xe9ae3d00 becomes 0xff3daee9.
        for (int x = 0; x < width; ++x)
            row[x] = __builtin_bswap32(row[x]) | opaque;
    }
}

void convertRgb565(const std::uint8_t* source, int sourceStride, bool sourceLsbFirst,
                   std::uint32_t* target, int width, int height)
{
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = source + static_cast<std::ptrdiff_t>(y) * sourceStride;
        // The target has no padding: it must hold width * height words, whatever the source's
        // stride.
        std::uint32_t* out = target + static_cast<std::ptrdiff_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t low = in[2 * x], high = in[2 * x + 1];
            const std::uint32_t value = sourceLsbFirst ? (high << 8 | low) : (low << 8 | high);
            out[x] = opaque | widen(value >> 11, 5) << 16 | widen((value >> 5) & 0x3f, 6) << 8 |
                     widen(value & 0x1f, 5);
        }
    }
}

void convertByMasks(const VisualFormat& format, const std::uint8_t* source, int sourceStride, bool sourceLsbFirst,
                    std::uint32_t* target, int width, int height)
{
    const auto channels = channelsOf(format);
    // With unusable masks the target is left as it was.
    if (!channels)
        return;
    const int bytes = format.bitsPerPixel / 8;
    const auto to8 = [](std::uint32_t pixel, const Channel& channel) {
        return rescale((pixel >> channel.shift) & channel.max(), channel.max(), 255);
    };
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = source + static_cast<std::ptrdiff_t>(y) * sourceStride;
        std::uint32_t* out = target + static_cast<std::ptrdiff_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t pixel = readPixel(in + x * bytes, bytes, sourceLsbFirst);
            out[x] = opaque | to8(pixel, channels->red) << 16 | to8(pixel, channels->green) << 8 |
                     to8(pixel, channels->blue);
        }
    }
}

std::uint32_t pixelValueByMasks(const VisualFormat& format, std::uint32_t argb)
{
    const auto channels = channelsOf(format);
    // Zero here means unusable masks, but it is also the value of black, so callers should settle
    // the format through pixelConversionFor() first.
    if (!channels)
        return 0;
    const auto from8 = [](std::uint32_t value, const Channel& channel) {
        // The mask with 0xff drops the higher channels that the caller's shift leaves in place. To
        // 5 bits, 0x80 gives (128 * 31 + 127) / 255 = 16.
        return rescale(value & 0xff, 255, channel.max()) << channel.shift;
    };
    return from8(argb >> 16, channels->red) | from8(argb >> 8, channels->green) | from8(argb, channels->blue);
}

void packRowByMasks(const VisualFormat& format, bool imageLsbFirst, const std::uint32_t* argb, int width,
                    std::uint8_t* out)
{
    const int bytes = format.bitsPerPixel / 8;
    for (int x = 0; x < width; ++x)
        writePixel(pixelValueByMasks(format, argb[x]), out + x * bytes, bytes, imageLsbFirst);
}

std::uint32_t pixelValue(PixelConversion conversion, std::uint32_t argb)
{
    // Keeps the top bits of each channel without rounding: 0xff3daee9 has 7, 43 and 29, which make
    // 0x3d7d.
    if (conversion == PixelConversion::FromRgb565)
        return ((argb >> 19) & 0x1f) << 11 | ((argb >> 10) & 0x3f) << 5 | ((argb >> 3) & 0x1f);
    // The two xRGB conversions share this value; a GC's colour is a number, so the image's byte
    // order plays no part.
    return argb & 0xffffffu;
}

void packRow(PixelConversion conversion, bool imageLsbFirst, const std::uint32_t* argb, int width,
             std::uint8_t* out)
{
    switch (conversion) {
    case PixelConversion::AsStored:
        std::memcpy(out, argb, static_cast<std::size_t>(width) * 4);
        break;
    case PixelConversion::SwapAndSetAlpha:
        for (int x = 0; x < width; ++x) {
            // Swapping back is the same operation as swapping; memcpy lets `out` have any
            // alignment.
            const std::uint32_t swapped = __builtin_bswap32(argb[x]);
            std::memcpy(out + 4 * x, &swapped, 4);
        }
        break;
    case PixelConversion::FromRgb565:
        for (int x = 0; x < width; ++x) {
            const std::uint32_t value = pixelValue(conversion, argb[x]);
            const auto low = static_cast<std::uint8_t>(value), high = static_cast<std::uint8_t>(value >> 8);
            // The bytes are placed one by one, so the result does not depend on the host's byte
            // order.
            out[2 * x] = imageLsbFirst ? low : high;
            out[2 * x + 1] = imageLsbFirst ? high : low;
        }
        break;
    case PixelConversion::FromMasks: // needs the masks: packRowByMasks
    case PixelConversion::Unsupported:
        break;
    }
}

} // namespace tessagrab
