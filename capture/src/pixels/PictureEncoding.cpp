#include <tessagrab/Picture.h>

#include <png.h>

#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>

namespace tessagrab {

namespace {

void appendToVector(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void ignorePngWarning(png_structp, png_const_charp) {}

// libpng's structures, destroyed on every path.
class PngWriter {
public:
    PngWriter()
    {
        png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, ignorePngWarning);
        if (png_)
            info_ = png_create_info_struct(png_);
        if (!png_ || !info_) {
            png_destroy_write_struct(&png_, &info_);
            throw std::runtime_error("PNG encoding failed: out of memory");
        }
    }
    ~PngWriter() { png_destroy_write_struct(&png_, &info_); }
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

void putLittleEndian(std::uint8_t* at, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// libpng reports errors by longjmp, so this frame holds nothing with a destructor.
bool writePng(png_structp png, png_infop info, const Picture& picture, std::vector<std::uint8_t>* out)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, out, appendToVector, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width()),
                 static_cast<png_uint_32>(picture.height()), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Screen contents compress well with the cheap filter at the fastest level;
    // the adaptive filters would double the time for a few per cent.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(png, info);
    // 0xAARRGGBB words: in memory B G R A on a little-endian machine, A R G B
    // on a big one. The filler is the top byte, which libpng leaves out.
    if constexpr (std::endian::native == std::endian::little) {
        png_set_bgr(png);
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    } else {
        png_set_filler(png, 0, PNG_FILLER_BEFORE);
    }
    for (int y = 0; y < picture.height(); ++y)
        png_write_row(png, reinterpret_cast<png_const_bytep>(picture.row(y)));
    png_write_end(png, nullptr);
    return true;
}

} // namespace

std::vector<std::uint8_t> Picture::encodePng() const
{
    const Picture& picture = *this;
    if (picture.width() == 0 || picture.height() == 0)
        throw std::runtime_error("PNG encoding failed: the picture is empty");
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(picture.width()) * picture.height());
    PngWriter writer;
    if (!writePng(writer.png(), writer.info(), picture, &out))
        throw std::runtime_error("PNG encoding failed");
    return out;
}

std::vector<std::uint8_t> Picture::encodeBmp() const
{
    const Picture& picture = *this;
    constexpr std::size_t fileHeader = 14;
    constexpr std::size_t infoHeader = 40;
    const std::size_t rowBytes = static_cast<std::size_t>(picture.width()) * 4;
    const std::size_t imageBytes = rowBytes * static_cast<std::size_t>(picture.height());
    std::vector<std::uint8_t> out(fileHeader + infoHeader + imageBytes);

    std::uint8_t* header = out.data();
    header[0] = 'B';
    header[1] = 'M';
    putLittleEndian(header + 2, static_cast<std::uint32_t>(out.size()), 4);
    putLittleEndian(header + 10, fileHeader + infoHeader, 4);
    std::uint8_t* info = header + fileHeader;
    putLittleEndian(info + 0, infoHeader, 4);
    putLittleEndian(info + 4, static_cast<std::uint32_t>(picture.width()), 4);
    putLittleEndian(info + 8, static_cast<std::uint32_t>(picture.height()), 4); // positive: bottom-up
    putLittleEndian(info + 12, 1, 2);                                          // planes
    putLittleEndian(info + 14, 32, 2);                                         // bits per pixel
    putLittleEndian(info + 20, static_cast<std::uint32_t>(imageBytes), 4);
    putLittleEndian(info + 24, 2835, 4); // 72 dpi, in pixels per metre
    putLittleEndian(info + 28, 2835, 4);

    std::uint8_t* pixels = info + infoHeader;
    for (int y = 0; y < picture.height(); ++y) {
        std::uint8_t* to = pixels + rowBytes * static_cast<std::size_t>(picture.height() - 1 - y);
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(to, picture.row(y), rowBytes); // B G R A is BMP's order already
            // Readers that take the fourth byte as alpha get opaque pixels.
            if (picture.format() == PixelFormat::XRGB32)
                for (int x = 0; x < picture.width(); ++x)
                    to[4 * x + 3] = 0xff;
        } else {
            for (int x = 0; x < picture.width(); ++x)
                putLittleEndian(to + 4 * x, picture.pixel(x, y), 4);
        }
    }
    return out;
}

} // namespace tessagrab
