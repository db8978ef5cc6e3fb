#pragma once

#include <tessagrab/Export.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tessagrab {

// An immutable captured picture, shared by reference.
//
// Pixel format: each pixel is one std::uint32_t 0xAARRGGBB in the machine's
// byte order (QImage::Format_ARGB32, and Format_RGB32 since screen captures
// are opaque: alpha is always 0xff). Rows start `stride` bytes apart.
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
            std::shared_ptr<const Storage> storage);

    // A picture with its own tightly packed copy of the given pixels.
    static Picture copyOf(int width, int height, int strideBytes, const std::uint32_t* pixels);

    bool isNull() const { return pixels_ == nullptr; }
    int width() const { return width_; }
    int height() const { return height_; }
    int stride() const { return stride_; }
    const std::uint32_t* pixels() const { return pixels_; }
    const std::uint32_t* row(int y) const;
    std::uint32_t pixel(int x, int y) const { return row(y)[x]; }

    // The picture as a PNG file (8-bit RGB: captures are opaque), compressed
    // for speed rather than size; as a BMP file (32-bit, bottom-up rows).
    std::vector<std::uint8_t> encodePng() const;
    std::vector<std::uint8_t> encodeBmp() const;
    // Writes the file; throws CaptureError("savePng"/"saveBmp", ...) when it cannot.
    void savePng(const std::string& path) const;
    void saveBmp(const std::string& path) const;

    // True when both are the same shared picture (or both null).
    friend bool operator==(const Picture& a, const Picture& b) { return a.pixels_ == b.pixels_; }

private:
    int width_ = 0;
    int height_ = 0;
    int stride_ = 0;
    const std::uint32_t* pixels_ = nullptr;
    std::shared_ptr<const Storage> storage_;
};

} // namespace tessagrab
