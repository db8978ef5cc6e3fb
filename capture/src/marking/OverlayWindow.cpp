/*
 * Turns a frozen picture of the screen into pixmaps on the X server and shows the dimmed one as
 * the background of a window. The constructor first settles the pixel format, since the uploads
 * and the GC's colour depend on it, then makes the pixmaps, GC, cursor and window in that order.
 * Most requests are sent unchecked, so their errors surface as events, which mapAndWait() turns
 * into exceptions.
 */
#include "marking/OverlayWindow.h"

#include "core/CaptureFailure.h"
#include "x11/XcbConnection.h"

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

namespace tessagrab {

namespace {

constexpr std::uint32_t outlineColour = 0xff3daee9; // a light blue
constexpr std::uint16_t cursorFontCrosshair = 34;   // XC_crosshair; its mask is the next glyph

// Half brightness: the marked part then stands out at full.
std::uint32_t halfBright(std::uint32_t argb)
{
    // The shift halves the channels together, and the mask drops the bit that each one receives
    // from its neighbour: 0xff804020 shifts to 0x7fc02010, is masked to 0x00402010 and ends as
    // 0xff402010.
    return ((argb >> 1) & 0x007f7f7f) | 0xff000000;
}

} // namespace

OverlayWindow::OverlayWindow(const XcbConnection& connection, const Picture& frozen)
    : c_(connection.get()), screen_(connection.screen()), lsbFirst_(connection.imageLsbFirst()),
      format_(PixelConversion::Unsupported), surface_{0, 0, frozen.width(), frozen.height()}
{
    // X coordinates are signed 16-bit numbers; this limit keeps the narrowing casts of widths,
    // heights and band offsets below from changing a value.
    if (frozen.width() <= 0 || frozen.height() <= 0 || frozen.width() > 32767 || frozen.height() > 32767)
        throw CaptureFailure("the frozen screen has no usable size");
    if (const VisualFormat* visual = connection.visualFormat(screen_.root_visual)) {
        visual_ = *visual;
        format_ = pixelConversionFor(*visual, lsbFirst_, std::endian::native == std::endian::little);
    }
    if (format_ == PixelConversion::Unsupported)
        throw CaptureFailure("the screen's depth " + std::to_string(screen_.root_depth) +
                             " cannot be shown (15, 16, 24, 30 or 32 only)");

    bright_ = uploadPixmap(frozen, false);
    dim_ = uploadPixmap(frozen, true);
    // A new pixmap's contents are undefined, so the back buffer has to be filled before anything
    // is copied from it.
    back_ = OwnedPixmap(c_, xcb_generate_id(c_));
    xcb_create_pixmap(c_, screen_.root_depth, back_.get(), screen_.root, static_cast<std::uint16_t>(surface_.width),
                      static_cast<std::uint16_t>(surface_.height));

    gc_ = OwnedGc(c_, xcb_generate_id(c_));
    // Value order follows the XCB_GC_* bits; no GraphicsExpose events.
    const std::uint32_t gcValues[] = {screenPixel(outlineColour), 0};
    // A GC works with drawables of the root and depth it was made for; back_ shares both with the
    // window and the other pixmaps.
    xcb_create_gc(c_, gc_.get(), back_.get(), XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, gcValues);

    // The cursor comes first because createWindow() passes its id as a window attribute.
    createCursor();
    createWindow();
}

std::uint32_t OverlayWindow::screenPixel(std::uint32_t argb) const
{
    // pixelValue() knows fixed layouts only, so a FromMasks format takes the path that reads the
    // visual's masks.
    return format_ == PixelConversion::FromMasks ? pixelValueByMasks(visual_, argb) : pixelValue(format_, argb);
}

OverlayWindow::OwnedPixmap OverlayWindow::uploadPixmap(const Picture& picture, bool dimmed)
{
    OwnedPixmap pixmap(c_, xcb_generate_id(c_));
    xcb_create_pixmap(c_, screen_.root_depth, pixmap.get(), screen_.root, static_cast<std::uint16_t>(picture.width()),
                      static_cast<std::uint16_t>(picture.height()));
    // PutImage needs a GC of the pixmap's depth, and gc_ does not exist yet during the uploads;
    // this one is freed on return.
    const OwnedGc gc(c_, xcb_generate_id(c_));
    xcb_create_gc(c_, gc.get(), pixmap.get(), 0, nullptr);

    // In bands that each fit into one request; rows padded to 32 bits.
    const int bytesPerPixel = visual_.bitsPerPixel == 16 ? 2 : 4;
    // Five pixels of 2 bytes take 10 bytes, which (10 + 3) / 4 * 4 rounds up to 12.
    const std::size_t rowBytes = (static_cast<std::size_t>(picture.width()) * bytesPerPixel + 3) / 4 * 4;
    // The length comes in units of 4 bytes; 64 bytes are kept back for the request's own header.
    const std::size_t maxBytes = static_cast<std::size_t>(xcb_get_maximum_request_length(c_)) * 4 - 64;
    // Bands are capped at 4 MiB even if the server takes more. With a limit of 65535 units,
    // maxBytes is 262076, and rows of 7680 bytes give bands of 34 rows.
    const int bandRows =
        static_cast<int>(std::max<std::size_t>(1, std::min<std::size_t>(maxBytes, 1 << 22) / rowBytes));
    std::vector<std::uint8_t> band;
    std::vector<std::uint32_t> row(static_cast<std::size_t>(picture.width()));
    for (int top = 0; top < picture.height(); top += bandRows) {
        const int rows = std::min(bandRows, picture.height() - top);
        // Refilling with zeros also clears the padding at the row ends; the last band may be
        // shorter.
        band.assign(rowBytes * rows, 0);
        for (int y = 0; y < rows; ++y) {
            const std::uint32_t* from = picture.row(top + y);
            if (dimmed) {
                std::transform(from, from + picture.width(), row.begin(), halfBright);
                from = row.data();
            }
            if (format_ == PixelConversion::FromMasks)
                packRowByMasks(visual_, lsbFirst_, from, picture.width(), band.data() + rowBytes * y);
            else
                packRow(format_, lsbFirst_, from, picture.width(), band.data() + rowBytes * y);
        }
        // xcb is done with the bytes when the call returns, so the next round can reuse band.
        xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap.get(), gc.get(), static_cast<std::uint16_t>(picture.width()),
                      static_cast<std::uint16_t>(rows), 0, static_cast<std::int16_t>(top), 0, screen_.root_depth,
                      static_cast<std::uint32_t>(band.size()), band.data());
    }
    return pixmap;
}

void OverlayWindow::createCursor()
{
    const char name[] = "cursor";
    const xcb_font_t font = xcb_generate_id(c_);
    if (checkedError(c_, xcb_open_font_checked(c_, font, sizeof name - 1, name)))
        return; // the default arrow then
    // Ownership starts only after the font has opened, so no close request is sent for an id that
    // names no font. The cursor stays valid after the font closes on return.
    const OwnedFont cursorFont(c_, font);
    cursor_ = OwnedCursor(c_, xcb_generate_id(c_));
    xcb_create_glyph_cursor(c_, cursor_.get(), font, font, cursorFontCrosshair, cursorFontCrosshair + 1, 0, 0, 0,
                            0xffff, 0xffff, 0xffff);
}

void OverlayWindow::createWindow()
{
    // Structure notification is what delivers the MapNotify that mapAndWait() waits for.
    const std::uint32_t events = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                 XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_BUTTON_PRESS |
                                 XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION;
    // Value order follows the XCB_CW_* bits.
    const std::uint32_t values[] = {dim_.get(), 1, events, cursor_.get()};
    window_ = OwnedWindow(c_, xcb_generate_id(c_));
    xcb_create_window(c_, screen_.root_depth, window_.get(), screen_.root, 0, 0,
                      static_cast<std::uint16_t>(surface_.width), static_cast<std::uint16_t>(surface_.height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_.root_visual,
                      XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK | XCB_CW_CURSOR, values);
    const char title[] = "Tessagrab: mark an area";
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_.get(), XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        sizeof title - 1, title);
}

void OverlayWindow::mapAndWait()
{
    xcb_map_window(c_, window_.get());
    // Waiting for an event does not send buffered requests; without the flush the map request
    // could stay in the buffer and the loop would block.
    xcb_flush(c_);
    for (;;) {
        const XcbReply<xcb_generic_event_t> event{xcb_wait_for_event(c_)};
        // A null event means that the connection has broken.
        if (!event)
            throw CaptureFailure(errorName(nullptr));
        // The top bit only marks events sent by another client. Type 0 is an error, possibly from
        // an earlier unchecked request; other events that arrive before the MapNotify are dropped.
        const auto type = event->response_type & 0x7f;
        if (type == XCB_MAP_NOTIFY &&
            reinterpret_cast<const xcb_map_notify_event_t*>(event.get())->window == window_.get())
            return;
        if (type == 0)
            throw CaptureFailure("the overlay could not be shown: " +
                                 errorName(reinterpret_cast<const xcb_generic_error_t*>(event.get())));
    }
}

} // namespace tessagrab
