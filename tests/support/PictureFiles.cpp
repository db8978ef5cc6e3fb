/*
 * Makes and decodes pictures for comparison in tests. The generator and both decoders fill a
 * vector of 32-bit pixels, top row first and without padding, and have Picture::copyOf copy it
 * with a stride of width * 4 bytes. samePixels then compares two results whatever format they came
 * from.
 */
#include "PictureFiles.h"

#include <png.h>

#include <cstring>
#include <stdexcept>

namespace tessagrab::testing {

Picture noisePicture(int width, int height, std::uint32_t seed)
{
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    // xorshift never leaves state 0, which would make every pixel black. The added 1 keeps seed 0
    // from that, and the multiplication spreads neighbouring seeds apart.
    std::uint32_t state = seed * 2654435761u + 1;
    for (auto& pixel : pixels) {
        // xorshift32
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        pixel = 0xff000000u | (state & 0x00ffffffu);
    }
    return Picture::copyOf(width, height, width * 4, pixels.data());
}

Picture decodePng(const std::vector<std::uint8_t>& file)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
        throw std::runtime_error(std::string("not a PNG file: ") + image.message);
    image.format = PNG_FORMAT_BGRA; // 0xAARRGGBB words on a little-endian machine
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(image.width) * image.height);
    // A row stride of 0 makes libpng pack the rows tightly, which matches the vector's size.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        throw std::runtime_error(std::string("broken PNG file: ") + image.message);
    const int width = static_cast<int>(image.width);
    return Picture::copyOf(width, static_cast<int>(image.height), width * 4, pixels.data());
}

Picture decodeBmp(const std::vector<std::uint8_t>& file)
{
    const auto read32 = [&](std::size_t at) {
        if (at + 4 > file.size())
            throw std::runtime_error("BMP file too short");
        std::uint32_t value = 0;
        // Goes from the highest byte down, as BMP numbers are little-endian: 36 00 00 00 in hex
        // gives 54.
        for (int i = 3; i >= 0; --i)
            value = value << 8 | file[at + static_cast<std::size_t>(i)];
        return value;
    };
    if (file.size() < 54 || file[0] != 'B' || file[1] != 'M')
        throw std::runtime_error("not a BMP file");
    const std::uint32_t offset = read32(10);
    const auto width = static_cast<std::int32_t>(read32(18));
    const auto height = static_cast<std::int32_t>(read32(22));
    // Two 16-bit fields in one read: planes in the lower half, bits per pixel in the upper. One
    // plane with 32 bits reads as 0x00200001, and shifting by 16 leaves 32.
    const std::uint32_t planesAndBits = read32(26);
    if ((planesAndBits >> 16) != 32 || width <= 0 || height <= 0)
        throw std::runtime_error("not a 32-bit bottom-up BMP file");
    // Rows are padded to multiples of four bytes, which 32-bit pixels always fill exactly.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    if (offset + rowBytes * static_cast<std::size_t>(height) > file.size())
        throw std::runtime_error("BMP file too short");
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    // The file stores the bottom row first: with a height of 3, row 0 of the picture comes from
    // row 2 of the file.
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels.data() + static_cast<std::size_t>(y) * width,
                    file.data() + offset + rowBytes * static_cast<std::size_t>(height - 1 - y), rowBytes);
    return Picture::copyOf(width, height, width * 4, pixels.data());
}

bool samePixels(const Picture& a, const Picture& b)
{
    // Sizes are compared first, so that the loops stay within both pictures.
    if (a.width() != b.width() || a.height() != b.height())
        return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return false;
    return true;
}

} // namespace tessagrab::testing
