#pragma once

#include <tessagrab/Export.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tessagrab {

// How the 32 bits of each pixel are to be read. Both are one std::uint32_t
// 0xAARRGGBB per pixel in the machine's byte order.
enum class PixelFormat {
    // The top byte is undefined: the X server leaves whatever it likes there
    // (often 0). Every pixel is opaque. QImage::Format_RGB32 draws it right
    // only onto targets without alpha; pixel() reads it with alpha 0xff.
    XRGB32,
    // The top byte is the pixel's alpha (straight, not premultiplied):
    // QImage::Format_ARGB32.
    ARGB32,
};

// An immutable captured picture, shared by reference.
//
// Pixels: see PixelFormat; rows start `stride` bytes apart. A reader that
// needs alpha takes it from pixel(), or sets the top byte of an XRGB32
// picture's words to 0xff itself: nothing may read that byte as alpha.
//
// The pixels live in whatever storage the capture used (a shared-memory
// segment, a server reply, a vector); the picture keeps that storage alive for
// as long as any copy of it exists, so viewers can show it without copying.
class TESSAGRAB_EXPORT Picture {
public:
    // Owns the memory that `pixels` points into.
    struct Storage {
        virtual ~Storage() = default;
    };

    // The null picture: no pixels, width and height 0.
    Picture() = default;

    // Wraps pixels that `storage` keeps alive. Throws std::invalid_argument
    // when the sizes do not fit together or `pixels` is null with a non-zero size.
    Picture(int width, int height, int strideBytes, const std::uint32_t* pixels,
            std::shared_ptr<const Storage> storage, PixelFormat format = PixelFormat::ARGB32);

    // A picture with its own tightly packed copy of the given pixels.
    static Picture copyOf(int width, int height, int strideBytes, const std::uint32_t* pixels,
                          PixelFormat format = PixelFormat::ARGB32);

    bool isNull() const { return pixels_ == nullptr; }
    int width() const { return width_; }
    int height() const { return height_; }
    int stride() const { return stride_; }
    PixelFormat format() const { return format_; }
    // The words as stored: see format() for what their top byte means.
    const std::uint32_t* pixels() const { return pixels_; }
    const std::uint32_t* row(int y) const;
    // One pixel as 0xAARRGGBB, alpha 0xff in an XRGB32 picture.
    std::uint32_t pixel(int x, int y) const
    {
        return format_ == PixelFormat::XRGB32 ? row(y)[x] | 0xff000000u : row(y)[x];
    }

    // The picture as a PNG file (8-bit RGB: captures are opaque), compressed
    // for speed rather than size; as a BMP file (32-bit, bottom-up rows, the
    // fourth byte 0xff for an XRGB32 picture).
    std::vector<std::uint8_t> encodePng() const;
    std::vector<std::uint8_t> encodeBmp() const;
    // Writes the file; throws CaptureError("savePng"/"saveBmp", ...) when it cannot.
    void savePng(const std::string& path) const;
    void saveBmp(const std::string& path) const;

    // What keeps the pixels alive, shared by every copy of the picture.
    const std::shared_ptr<const Storage>& storage() const { return storage_; }

    // True when both are the same shared picture (or both null).
    friend bool operator==(const Picture& a, const Picture& b) { return a.pixels_ == b.pixels_; }

private:
    int width_ = 0;
    int height_ = 0;
    int stride_ = 0;
    const std::uint32_t* pixels_ = nullptr;
    PixelFormat format_ = PixelFormat::ARGB32;
    std::shared_ptr<const Storage> storage_;
};

} // namespace tessagrab
