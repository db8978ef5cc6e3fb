/*
 * Gives a Picture its view of 32-bit pixels: a pointer, a stride in bytes and a shared storage
 * object that keeps the memory alive. The constructor adopts existing pixels, copyOf() makes a
 * tightly packed copy, and row() finds a row by the stride.
 */
#include <tessagrab/Picture.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace tessagrab {

namespace {

struct VectorStorage : Picture::Storage {
    std::vector<std::uint32_t> pixels;
};

} // namespace

Picture::Picture(int width, int height, int strideBytes, const std::uint32_t* pixels,
                 std::shared_ptr<const Storage> storage, PixelFormat format)
    : width_(width), height_(height), stride_(strideBytes), pixels_(pixels), format_(format),
      storage_(std::move(storage))
{
    // A stride that is a multiple of 4 keeps each row on a word boundary relative to the first.
    // Three pixels need at least 12 bytes; 14 is refused, 16 is accepted.
    if (width < 0 || height < 0 || strideBytes < width * 4 || strideBytes % 4 != 0)
        throw std::invalid_argument("Picture: sizes do not fit together");
    // Null pixels are accepted if either dimension is zero.
    if (pixels == nullptr && width > 0 && height > 0)
        throw std::invalid_argument("Picture: no pixels");
}

Picture Picture::copyOf(int width, int height, int strideBytes, const std::uint32_t* pixels,
                        PixelFormat format)
{
    auto storage = std::make_shared<VectorStorage>();
    storage->pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // Copying row by row leaves out the source's padding.
    for (int y = 0; y < height; ++y)
        std::memcpy(storage->pixels.data() + static_cast<std::size_t>(y) * width,
                    reinterpret_cast<const char*>(pixels) + static_cast<std::ptrdiff_t>(y) * strideBytes,
                    static_cast<std::size_t>(width) * 4);
    // Taken before the move below empties `storage`; the vector itself stays where it is, so the
    // pointer remains valid.
    const std::uint32_t* data = storage->pixels.data();
    return Picture(width, height, width * 4, data, std::move(storage), format);
}

const std::uint32_t* Picture::row(int y) const
{
    return reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const char*>(pixels_) +
                                                  static_cast<std::ptrdiff_t>(y) * stride_);
}

} // namespace tessagrab
