#pragma once

#include "core/Rect.h"
#include "pixels/PixelFormat.h"
#include "x11/XcbHandles.h"

#include <tessagrab/Picture.h>

#include <xcb/xcb.h>

namespace tessagrab {

class XcbConnection;

// The marking's override-redirect window over the whole root, showing the
// frozen screen dimmed, with a crosshair pointer, and the server-side
// pictures that its drawing copies from: the frozen screen at full and at
// half brightness, and a back buffer of the window's size.
class OverlayWindow {
public:
    // Uploads `frozen` (a picture of the whole root) in the screen's pixel
    // format and creates the window, unmapped. Throws CaptureFailure when
    // the picture has no usable size or the screen's format cannot be shown.
    OverlayWindow(const XcbConnection& connection, const Picture& frozen);

    // Maps the window and waits until it is on the screen.
    void mapAndWait();

    xcb_connection_t* connection() const { return c_; }
    xcb_window_t window() const { return window_.get(); }
    // A crosshair; none when the server has no cursor font.
    xcb_cursor_t cursor() const { return cursor_.get(); }
    const Rect& surface() const { return surface_; }
    xcb_pixmap_t bright() const { return bright_.get(); }
    xcb_pixmap_t dim() const { return dim_.get(); }
    xcb_pixmap_t back() const { return back_.get(); }
    // Draws in the outline's colour.
    xcb_gcontext_t gc() const { return gc_.get(); }
    const xcb_screen_t& screen() const { return screen_; }

private:
    using OwnedWindow = XidHolder<xcb_window_t, &xcb_destroy_window>;
    using OwnedPixmap = XidHolder<xcb_pixmap_t, &xcb_free_pixmap>;
    using OwnedGc = XidHolder<xcb_gcontext_t, &xcb_free_gc>;
    using OwnedFont = XidHolder<xcb_font_t, &xcb_close_font>;
    using OwnedCursor = XidHolder<xcb_cursor_t, &xcb_free_cursor>;

    OwnedPixmap uploadPixmap(const Picture& picture, bool dimmed);
    // `argb` as a pixel value of the root visual, for a GC.
    std::uint32_t screenPixel(std::uint32_t argb) const;
    void createCursor();
    void createWindow();

    xcb_connection_t* c_;
    const xcb_screen_t& screen_;
    bool lsbFirst_;
    PixelConversion format_; // how the root's pixels are laid out
    VisualFormat visual_;     // the root visual's layout, for FromMasks
    Rect surface_;
    OwnedPixmap bright_;
    OwnedPixmap dim_;
    OwnedPixmap back_;
    OwnedGc gc_;
    OwnedCursor cursor_;
    OwnedWindow window_;
};

} // namespace tessagrab
