/*
 * Reads a PNG with libpng's simplified interface in two steps, the header for the size and then
 * the pixels, and turns its errors into CaptureFailure.
 */
#include "wayland/PictureDecoding.h"

#include "core/CaptureFailure.h"

#include <png.h>

#include <cstring>
#include <vector>

namespace tessagrab {

Picture decodePngFile(const std::string& path)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    // libpng checks this field before reading and expects the rest zeroed.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        throw CaptureFailure("cannot read the picture " + path + ": " + image.message);
    // 0xAARRGGBB in the machine's byte order: B, G, R, A in memory.
    image.format = PNG_FORMAT_BGRA;
    const auto width = static_cast<int>(image.width);
    const auto height = static_cast<int>(image.height);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // A stride of 0 means rows without gaps, matching the width * 4 given to copyOf.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        const std::string message = image.message;
        png_image_free(&image);
        throw CaptureFailure("cannot read the picture " + path + ": " + message);
    }
    // Only alpha changes, without blending: 0x80123456 becomes 0xff123456.
    for (auto& pixel : pixels)
        pixel |= 0xff000000u;
    return Picture::copyOf(width, height, width * 4, pixels.data());
}

} // namespace tessagrab
