#include "x11/ScreenGrabber.h"

#include "core/CaptureFailure.h"
#include "pixels/PixelFormat.h"
#include "pixels/PointerBlend.h"
#include "x11/XcbConnection.h"
#include "x11/XcbHandles.h"

#include <algorithm>
#include <bit>

namespace tessagrab {

namespace {

// Keeps a GetImage reply, whose data are the picture's pixels.
struct ReplyStorage : Picture::Storage {
    explicit ReplyStorage(XcbReply<xcb_get_image_reply_t> reply) : reply(std::move(reply)) {}
    XcbReply<xcb_get_image_reply_t> reply;
};

struct VectorStorage : Picture::Storage {
    std::vector<std::uint32_t> pixels;
};

std::string refused(const char* what, const xcb_generic_error_t* error)
{
    return std::string("the X server refused ") + what + ": " + errorName(error);
}

// Turns the server's pixels into a picture's, band by band, in place where
// the format allows it. Pixels the server writes as xRGB in our byte order
// are taken as they are (XRGB32): nothing touches them on the capture path.
class PixelConverter {
public:
    PixelConverter(const XcbConnection& connection, xcb_visualid_t visual, const Rect& area)
        : width_(static_cast<int>(area.width)), height_(static_cast<int>(area.height)),
          lsbFirst_(connection.imageLsbFirst())
    {
        const VisualFormat* format = connection.visualFormat(visual);
        if (format == nullptr)
            throw CaptureFailure("the screen's image has a visual the server did not announce");
        format_ = *format;
        stride_ = imageStride(*format, area.width);
        conversion_ = pixelConversionFor(*format, lsbFirst_, std::endian::native == std::endian::little);
        if (conversion_ == PixelConversion::Unsupported)
            throw CaptureFailure("screens of depth " + std::to_string(format->depth) + " (" +
                                 std::to_string(format->bitsPerPixel) +
                                 " bits per pixel) are not supported; use depth 15, 16, 24, 30 or 32");
        if (conversion_ == PixelConversion::FromRgb565 || conversion_ == PixelConversion::FromMasks) {
            widened_ = std::make_shared<VectorStorage>();
            widened_->pixels.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_));
        }
    }

    std::int64_t stride() const { return stride_; }

    // `rows` rows from `firstRow` on, the first at `pixels`.
    void convert(std::uint8_t* pixels, int firstRow, int rows)
    {
        auto* words = reinterpret_cast<std::uint32_t*>(pixels);
        const int stride = static_cast<int>(stride_);
        switch (conversion_) {
        case PixelConversion::AsStored:
            break;
        case PixelConversion::SwapAndSetAlpha:
            swapAndSetAlpha(words, width_, rows, stride);
            break;
        case PixelConversion::FromRgb565:
            convertRgb565(pixels, stride, lsbFirst_,
                          widened_->pixels.data() + static_cast<std::size_t>(firstRow) * width_, width_, rows);
            break;
        case PixelConversion::FromMasks:
            convertByMasks(format_, pixels, stride, lsbFirst_,
                           widened_->pixels.data() + static_cast<std::size_t>(firstRow) * width_, width_, rows);
            break;
        case PixelConversion::Unsupported:
            break;
        }
    }

    // The picture over the converted pixels, with the pointer drawn in while
    // they are still ours alone; `storage` owns `pixels`.
    Picture picture(std::uint8_t* pixels, std::shared_ptr<const Picture::Storage> storage, const Rect& area,
                    const std::optional<PointerImage>& pointer)
    {
        std::uint32_t* data = widened_ ? widened_->pixels.data() : reinterpret_cast<std::uint32_t*>(pixels);
        const int stride = widened_ ? width_ * 4 : static_cast<int>(stride_);
        if (pointer)
            blendPointer(data, stride, area, *pointer);
        if (widened_)
            storage = std::move(widened_);
        const PixelFormat format =
            conversion_ == PixelConversion::AsStored ? PixelFormat::XRGB32 : PixelFormat::ARGB32;
        return Picture(width_, height_, stride, data, std::move(storage), format);
    }

private:
    int width_;
    int height_;
    bool lsbFirst_;
    std::int64_t stride_ = 0;
    VisualFormat format_;
    PixelConversion conversion_ = PixelConversion::Unsupported;
    std::shared_ptr<VectorStorage> widened_;
};

// Whether the root window's pixels come as the picture keeps them.
bool takenAsStored(const XcbConnection& connection)
{
    const VisualFormat* format = connection.visualFormat(connection.screen().root_visual);
    return format != nullptr &&
           pixelConversionFor(*format, connection.imageLsbFirst(), std::endian::native == std::endian::little) ==
               PixelConversion::AsStored;
}

} // namespace

ScreenGrabber::Pending::Pending(Pending&& other) noexcept
    : connection_(other.connection_), area_(other.area_), segment_(std::move(other.segment_)),
      bands_(std::move(other.bands_)), next_(std::exchange(other.next_, 0)),
      plainImage_(std::exchange(other.plainImage_, std::nullopt)),
      pointer_(std::exchange(other.pointer_, std::nullopt)), reused_(std::exchange(other.reused_, nullptr))
{
    other.bands_.clear();
}

ScreenGrabber::Pending::~Pending()
{
    discard();
}

void ScreenGrabber::Pending::discard()
{
    // Untaken, the image may still be written into the reused segment.
    if (reused_)
        *std::exchange(reused_, nullptr) = Picture();
    for (; next_ < bands_.size(); ++next_)
        xcb_discard_reply(connection_, bands_[next_].cookie.sequence);
    if (plainImage_)
        xcb_discard_reply(connection_, plainImage_->sequence);
    if (pointer_)
        xcb_discard_reply(connection_, pointer_->sequence);
    plainImage_.reset();
    pointer_.reset();
}

ScreenGrabber::ScreenGrabber(const XcbConnection& connection, ShmSegmentPool& pool)
    : connection_(connection), pool_(pool)
{
}

ScreenGrabber::Pending ScreenGrabber::request(const Rect& area, bool withPointer, Picture* reuse)
{
    const XRect x = toXRect(area);
    xcb_connection_t* c = connection_.get();
    Pending pending;
    pending.bands_ = std::move(spareBands_);
    pending.bands_.clear();
    pending.connection_ = c;
    pending.area_ = area;
    if (withPointer && connection_.hasXFixes())
        pending.pointer_ = xcb_xfixes_get_cursor_image(c);

    // Room for the widest pixel format the screen may use: 32 bits.
    const std::size_t rowBytes = std::size_t{x.width} * 4;
    const bool asStored = takenAsStored(connection_);
    // Only an image taken as it is, in one request, can go into a reused
    // segment: a refusal then means the server wrote nothing.
    if (reuse && asStored && connection_.hasSharedMemory()) {
        pending.segment_ = pool_.lendAgain(*reuse, rowBytes * x.height);
        if (pending.segment_)
            pending.reused_ = reuse;
    }
    if (!pending.segment_ && connection_.hasSharedMemory())
        pending.segment_ = pool_.acquire(rowBytes * x.height);
    if (pending.segment_) {
        // Pixels taken as they are need no pass, so nothing gains from bands.
        const int bandRows = asStored ? x.height : static_cast<int>(std::max<std::size_t>(1, bandBytes / rowBytes));
        for (int row = 0; row < x.height; row += bandRows) {
            const int rows = std::min<int>(bandRows, x.height - row);
            // Bands lie one after the other, so the segment holds one image.
            const auto offset = static_cast<std::uint32_t>(static_cast<std::size_t>(row) * rowBytes);
            pending.bands_.push_back({xcb_shm_get_image(c, connection_.root(), x.x,
                                                        static_cast<std::int16_t>(x.y + row), x.width,
                                                        static_cast<std::uint16_t>(rows), ~0u,
                                                        XCB_IMAGE_FORMAT_Z_PIXMAP, pending.segment_->id(), offset),
                                      row, rows});
        }
    } else {
        pending.plainImage_ = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, connection_.root(), x.x, x.y,
                                            x.width, x.height, ~0u);
    }
    xcb_flush(c);
    // A connection that broke before or while this was sent never carried
    // the image, the last request, whole: the server wrote nothing.
    if (pending.reused_ && xcb_connection_has_error(c))
        pending.reused_ = nullptr;
    return pending;
}

Picture ScreenGrabber::takeShared(Pending& pending, const std::optional<PointerImage>& pointer)
{
    xcb_connection_t* c = connection_.get();
    auto* image = static_cast<std::uint8_t*>(pending.segment_->address);
    std::optional<PixelConverter> converter;
    const auto rowBytes = static_cast<std::size_t>(pending.area_.width) * 4;
    while (pending.next_ < pending.bands_.size()) {
        const Band band = pending.bands_[pending.next_++];
        XcbError error;
        auto reply = takeReply(xcb_shm_get_image_reply, c, band.cookie, error);
        if (!reply) {
            // Refused, the image left a reused segment as it was.
            if (error)
                pending.reused_ = nullptr;
            throw CaptureFailure(refused("the shared-memory image", error.get()));
        }
        if (!converter)
            converter.emplace(connection_, reply->visual, pending.area_);
        // Where request() placed the band; rows of narrower formats are packed within it.
        const std::size_t offset = static_cast<std::size_t>(band.firstRow) * rowBytes;
        const auto bytes = static_cast<std::size_t>(converter->stride() * band.rows);
        if (reply->size < bytes || offset + bytes > pending.segment_->size)
            throw CaptureFailure("the X server sent a shorter image than asked for");
        converter->convert(image + offset, band.firstRow, band.rows);
    }
    // The lent segment is the picture's storage: it goes back to the pool
    // when the last copy of the picture goes.
    return converter->picture(image, pending.segment_, pending.area_, pointer);
}

Picture ScreenGrabber::takePlain(Pending& pending, const std::optional<PointerImage>& pointer)
{
    XcbError error;
    auto reply = takeReply(xcb_get_image_reply, connection_.get(), *std::exchange(pending.plainImage_, std::nullopt),
                           error);
    if (!reply)
        throw CaptureFailure(refused("the image", error.get()));
    PixelConverter converter(connection_, reply->visual, pending.area_);
    std::uint8_t* pixels = xcb_get_image_data(reply.get());
    const auto bytes = static_cast<std::int64_t>(xcb_get_image_data_length(reply.get()));
    if (bytes < converter.stride() * pending.area_.height)
        throw CaptureFailure("the X server sent a shorter image than asked for");
    converter.convert(pixels, 0, static_cast<int>(pending.area_.height));
    return converter.picture(pixels, std::make_shared<ReplyStorage>(std::move(reply)), pending.area_, pointer);
}

Picture ScreenGrabber::take(Pending pending)
{
    XcbReply<xcb_xfixes_get_cursor_image_reply_t> pointerReply;
    std::optional<PointerImage> pointer;
    if (pending.pointer_) {
        // Without the pointer's image the capture goes on without the pointer.
        XcbError error;
        pointerReply = takeReply(xcb_xfixes_get_cursor_image_reply, connection_.get(),
                                 *std::exchange(pending.pointer_, std::nullopt), error);
    }
    if (pointerReply) {
        const PointerImage image{
            .x = std::int64_t{pointerReply->x} - pointerReply->xhot,
            .y = std::int64_t{pointerReply->y} - pointerReply->yhot,
            .width = pointerReply->width,
            .height = pointerReply->height,
            .pixels = xcb_xfixes_get_cursor_image_cursor_image(pointerReply.get()),
        };
        if (xcb_xfixes_get_cursor_image_cursor_image_length(pointerReply.get()) >= image.width * image.height)
            pointer = image;
    }
    Picture picture = pending.segment_ ? takeShared(pending, pointer) : takePlain(pending, pointer);
    // Its segment holds this picture now.
    if (pending.reused_)
        *std::exchange(pending.reused_, nullptr) = Picture();
    if (pending.segment_)
        pool_.captureDone();
    // All taken: the next request reuses the list.
    spareBands_ = std::move(pending.bands_);
    pending.bands_.clear();
    pending.next_ = 0;
    return picture;
}

} // namespace tessagrab
