/*
 * Takes images of the X root window in two halves: request sends the queries and returns without
 * waiting, take collects the answers and builds the picture. Pending carries the open requests
 * between the two, and each of its cookies is either redeemed by take or discarded. The image
 * comes through a shared-memory segment when the pool lends one, else inside a GetImage reply.
 * Either way 32-bit pixels are converted where they arrived, and the picture holds a storage
 * object that keeps that memory alive.
 */
#include "ScreenGrabber.h"

#include "CaptureFailure.h"
#include "PixelFormat.h"
#include "PointerBlend.h"
#include "XcbConnection.h"
#include "XcbHandles.h"

#include <bit>
#include <vector>

namespace tessagrab {

namespace {

// Keeps a segment lent from the pool for as long as the picture lives.
struct SegmentStorage : Picture::Storage {
    explicit SegmentStorage(std::shared_ptr<const ShmSegment> segment) : segment(std::move(segment)) {}
    std::shared_ptr<const ShmSegment> segment;
};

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

// Turns the server's pixels into the picture format; `pixels` is memory the
// picture is about to own, `bytes` how much of it the server filled.
Picture makePicture(const XcbConnection& connection, xcb_visualid_t visual, const Rect& area,
                    std::uint8_t* pixels, std::size_t bytes, std::shared_ptr<const Picture::Storage> storage)
{
    const VisualFormat* format = connection.visualFormat(visual);
    if (format == nullptr)
        throw CaptureFailure("the screen's image has a visual the server did not announce");
    const int width = static_cast<int>(area.width);
    const int height = static_cast<int>(area.height);
    const std::int64_t stride = imageStride(*format, area.width);
    // The conversions below go by the requested area, not by the reply, so a short image must stop
    // here or they would run past its end. At a stride of 400 bytes, 50 rows need 20000 bytes.
    if (static_cast<std::int64_t>(bytes) < stride * area.height)
        throw CaptureFailure("the X server sent a shorter image than asked for");

    auto* words = reinterpret_cast<std::uint32_t*>(pixels);
    switch (pixelConversionFor(*format, connection.imageLsbFirst(), std::endian::native == std::endian::little)) {
    // Alpha is written straight into the server-filled memory, so no copy is made and `storage`
    // has to travel with the picture.
    case PixelConversion::SetAlpha:
        setAlpha(words, width, height, static_cast<int>(stride));
        return Picture(width, height, static_cast<int>(stride), words, std::move(storage));
    case PixelConversion::SwapAndSetAlpha:
        swapAndSetAlpha(words, width, height, static_cast<int>(stride));
        return Picture(width, height, static_cast<int>(stride), words, std::move(storage));
    // 16-bit pixels double in size and cannot be converted in place. The picture gets a tightly
    // packed buffer of its own, 7680 bytes a row at 1920 pixels, and the source storage is not
    // kept.
    case PixelConversion::FromRgb565: {
        auto converted = std::make_shared<VectorStorage>();
        converted->pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        convertRgb565(pixels, static_cast<int>(stride), connection.imageLsbFirst(),
                      converted->pixels.data(), width, height);
        // The address is read before the move, as arguments are evaluated in no fixed order.
        // Moving the shared pointer leaves the vector's buffer where it is.
        const std::uint32_t* data = converted->pixels.data();
        return Picture(width, height, width * 4, data, std::move(converted));
    }
    case PixelConversion::Unsupported:
        break;
    }
    throw CaptureFailure("screens of depth " + std::to_string(format->depth) + " (" +
                         std::to_string(format->bitsPerPixel) +
                         " bits per pixel) are not supported; use depth 16, 24 or 32");
}

} // namespace

// A moved-from optional stays engaged, so the cookies are exchanged for nullopt. Otherwise both
// destructors would discard the same replies.
ScreenGrabber::Pending::Pending(Pending&& other) noexcept
    : connection_(other.connection_), area_(other.area_), segment_(std::move(other.segment_)),
      shmImage_(std::exchange(other.shmImage_, std::nullopt)),
      plainImage_(std::exchange(other.plainImage_, std::nullopt)),
      pointer_(std::exchange(other.pointer_, std::nullopt))
{
}

ScreenGrabber::Pending::~Pending()
{
    discard();
}

// Replies nobody fetches would stay queued in the connection. Resetting the cookies makes a second
// call do nothing.
void ScreenGrabber::Pending::discard()
{
    if (shmImage_)
        xcb_discard_reply(connection_, shmImage_->sequence);
    if (plainImage_)
        xcb_discard_reply(connection_, plainImage_->sequence);
    if (pointer_)
        xcb_discard_reply(connection_, pointer_->sequence);
    shmImage_.reset();
    plainImage_.reset();
    pointer_.reset();
}

ScreenGrabber::ScreenGrabber(XcbConnection& connection, ShmSegmentPool& pool)
    : connection_(connection), pool_(pool)
{
}

ScreenGrabber::Pending ScreenGrabber::request(const Rect& area, bool withPointer)
{
    // Narrowing comes first, so an area X cannot express throws before anything is sent. If a
    // later step throws, the destructor of `pending` discards what was already asked.
    const XRect x = toXRect(area);
    xcb_connection_t* c = connection_.get();
    Pending pending;
    pending.connection_ = c;
    pending.area_ = area;
    if (withPointer && connection_.hasXFixes())
        pending.pointer_ = xcb_xfixes_get_cursor_image(c);
    if (connection_.hasSharedMemory()) {
        // Room for the widest pixel format the screen may use.
        pending.segment_ = pool_.acquire(static_cast<std::size_t>(area.width) *
                                         static_cast<std::size_t>(area.height) * 4);
    }
    // The segment is empty when the connection has no shared memory or the pool lent none; the
    // pixels then travel inside the reply. The mask ~0u asks for all planes.
    if (pending.segment_)
        pending.shmImage_ = xcb_shm_get_image(c, connection_.root(), x.x, x.y, x.width, x.height,
                                              ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, pending.segment_->id, 0);
    else
        pending.plainImage_ = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, connection_.root(), x.x, x.y,
                                            x.width, x.height, ~0u);
    // xcb buffers requests, so without the flush the server might not start on the image until
    // take waits for it.
    xcb_flush(c);
    return pending;
}

// Owning `pending` by value means that a throw halfway still discards the replies not yet fetched.
// Each cookie is taken out of its optional before the wait, because a reply can be fetched only
// once.
Picture ScreenGrabber::take(Pending pending)
{
    xcb_connection_t* c = connection_.get();
    XcbError error;

    XcbReply<xcb_xfixes_get_cursor_image_reply_t> pointer;
    if (pending.pointer_) {
        // Without the pointer's image the capture goes on without the pointer.
        pointer = takeReply(xcb_xfixes_get_cursor_image_reply, c, *std::exchange(pending.pointer_, std::nullopt), error);
    }

    Picture picture;
    if (pending.shmImage_) {
        auto reply = takeReply(xcb_shm_get_image_reply, c, *std::exchange(pending.shmImage_, std::nullopt), error);
        if (!reply)
            throw CaptureFailure(refused("the shared-memory image", error.get()));
        auto* pixels = static_cast<std::uint8_t*>(pending.segment_->address);
        // The smaller of the two sizes counts, so the length check in makePicture cannot accept
        // bytes beyond the segment.
        const std::size_t bytes = std::min<std::size_t>(reply->size, pending.segment_->size);
        picture = makePicture(connection_, reply->visual, pending.area_, pixels, bytes,
                              std::make_shared<SegmentStorage>(pending.segment_));
    } else {
        auto reply = takeReply(xcb_get_image_reply, c, *std::exchange(pending.plainImage_, std::nullopt), error);
        if (!reply)
            throw CaptureFailure(refused("the image", error.get()));
        std::uint8_t* pixels = xcb_get_image_data(reply.get());
        const auto bytes = static_cast<std::size_t>(xcb_get_image_data_length(reply.get()));
        // Read before the reply is moved into the storage, which leaves `reply` null. The pixel
        // address stays valid, as only ownership of the block moves.
        const xcb_visualid_t visual = reply->visual;
        picture = makePicture(connection_, visual, pending.area_, pixels, bytes,
                              std::make_shared<ReplyStorage>(std::move(reply)));
    }

    // The server reports where the hotspot is, in root coordinates. Taking the hotspot's offset
    // away gives the image's left edge: x 500 with xhot 4 starts at 496.
    if (pointer) {
        const PointerImage image{
            .x = std::int64_t{pointer->x} - pointer->xhot,
            .y = std::int64_t{pointer->y} - pointer->yhot,
            .width = pointer->width,
            .height = pointer->height,
            .pixels = xcb_xfixes_get_cursor_image_cursor_image(pointer.get()),
        };
        // The length counts 32-bit pixels, so a 24 by 24 pointer needs 576. A shorter reply leaves
        // the picture without a pointer.
        if (xcb_xfixes_get_cursor_image_cursor_image_length(pointer.get()) >= image.width * image.height)
            // The picture is not shared with anyone yet, so it may still change.
            blendPointer(const_cast<std::uint32_t*>(picture.pixels()), picture.stride(), pending.area_, image);
    }
    return picture;
}

} // namespace tessagrab
