#pragma once

#include "core/Rect.h"
#include "pixels/PointerBlend.h"
#include "x11/ShmSegmentPool.h"

#include <tessagrab/Picture.h>

#include <xcb/shm.h>
#include <xcb/xfixes.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace tessagrab {

class XcbConnection;

// Takes pictures of rectangles of the root window: through a shared-memory
// segment when it can, else with a plain GetImage, in both cases without
// copying the pixels out again. Optionally draws the pointer in.
//
// Pixels that the server writes as the picture keeps them (xRGB in our byte
// order) are asked for in one shared-memory image and left untouched. Others
// are asked for in horizontal bands, all sent at once: while the server fills
// the next band, this side converts the last one, still in the cache.
//
// Capturing is split in two so that callers can send the other requests a
// capture needs (geometry, say) first and wait for all answers at once.
class ScreenGrabber {
public:
    // Bytes of one band of a shared-memory image.
    static constexpr std::size_t bandBytes = 1024 * 1024;

    ScreenGrabber(const XcbConnection& connection, ShmSegmentPool& pool);

private:
    // One shared-memory image of some rows, one after the other in the segment.
    struct Band {
        xcb_shm_get_image_cookie_t cookie;
        int firstRow;
        int rows;
    };

public:
    // Requests sent for one picture; their replies are collected by take(),
    // or thrown away when the object goes away untaken.
    class Pending {
    public:
        Pending(Pending&&) noexcept;
        Pending& operator=(Pending&&) = delete;
        ~Pending();

    private:
        friend class ScreenGrabber;

        Pending() = default;
        void discard();

        xcb_connection_t* connection_ = nullptr;
        Rect area_;
        std::shared_ptr<const ShmSegment> segment_;
        std::vector<Band> bands_;  // taken front to back; next_ is the first not taken
        std::size_t next_ = 0;
        std::optional<xcb_get_image_cookie_t> plainImage_;
        std::optional<xcb_xfixes_get_cursor_image_cookie_t> pointer_;
        // The picture whose segment the image goes into, while the server
        // may be writing into it (see request()).
        Picture* reused_ = nullptr;
    };

    // Sends the requests for the picture of `area` (root coordinates, on the
    // screen). Throws CaptureFailure when `area` does not fit X's fields.
    // When `reuse` is a picture whose segment the pool may lend again, the
    // image goes into that segment; take() then makes *reuse the null
    // picture, unless the server refused the image (and so wrote nothing).
    Pending request(const Rect& area, bool withPointer, Picture* reuse = nullptr);

    // Waits for the answers and makes the picture. Throws CaptureFailure
    // when the server refuses the image or its format is not one we read.
    Picture take(Pending pending);

private:
    Picture takeShared(Pending& pending, const std::optional<PointerImage>& pointer);
    Picture takePlain(Pending& pending, const std::optional<PointerImage>& pointer);

    const XcbConnection& connection_;
    ShmSegmentPool& pool_;
    std::vector<Band> spareBands_;  // the last capture's, kept for its capacity
};

} // namespace tessagrab
