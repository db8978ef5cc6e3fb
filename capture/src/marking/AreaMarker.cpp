#include "marking/AreaMarker.h"

#include "core/CaptureFailure.h"
#include "x11/XcbHandles.h"


#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace tessagrab {

namespace {

using Rect = AreaSelection::Rect;
using namespace std::chrono_literals;
using OwnedWindow = XidHolder<xcb_window_t, &xcb_destroy_window>;
using OwnedPixmap = XidHolder<xcb_pixmap_t, &xcb_free_pixmap>;
using OwnedGc = XidHolder<xcb_gcontext_t, &xcb_free_gc>;
using OwnedFont = XidHolder<xcb_font_t, &xcb_close_font>;
using OwnedCursor = XidHolder<xcb_cursor_t, &xcb_free_cursor>;

// Another program's grab (an open menu, a drag) usually ends within moments.
constexpr auto grabRetryFor = 1s;
constexpr auto grabRetryEvery = 10ms;

constexpr std::uint32_t outlineColour = 0x3daee9; // a light blue, on the TrueColor screens we support
constexpr std::uint16_t cursorFontCrosshair = 34; // XC_crosshair; its mask is the next glyph
constexpr std::uint8_t grabNoReply = 0xff;         // not a status the server sends

// Keysyms of the keys the marking uses (X11/keysymdef.h).
constexpr xcb_keysym_t keysymLeft = 0xff51, keysymUp = 0xff52, keysymRight = 0xff53,
                       keysymDown = 0xff54, keysymReturn = 0xff0d, keysymKeypadEnter = 0xff8d,
                       keysymEscape = 0xff1b;

[[noreturn]] void fail(const std::string& reason)
{
    throw CaptureFailure(reason);
}

AreaSelection::Key keyOf(xcb_keysym_t keysym)
{
    switch (keysym) {
    case keysymLeft: return AreaSelection::Key::Left;
    case keysymRight: return AreaSelection::Key::Right;
    case keysymUp: return AreaSelection::Key::Up;
    case keysymDown: return AreaSelection::Key::Down;
    case keysymReturn:
    case keysymKeypadEnter: return AreaSelection::Key::Return;
    case keysymEscape: return AreaSelection::Key::Escape;
    default: return AreaSelection::Key::Other;
    }
}

AreaSelection::Button buttonOf(xcb_button_t button)
{
    switch (button) {
    case 1: return AreaSelection::Button::Left;
    case 2: return AreaSelection::Button::Middle;
    case 3: return AreaSelection::Button::Right;
    default: return AreaSelection::Button::Other;
    }
}

Rect united(const Rect& a, const Rect& b)
{
    if (a.width <= 0 || a.height <= 0)
        return b;
    if (b.width <= 0 || b.height <= 0)
        return a;
    const int left = std::min(a.left, b.left);
    const int top = std::min(a.top, b.top);
    return {left, top, std::max(a.left + a.width, b.left + b.width) - left,
            std::max(a.top + a.height, b.top + b.height) - top};
}

Rect intersected(const Rect& a, const Rect& b)
{
    const int left = std::max(a.left, b.left);
    const int top = std::max(a.top, b.top);
    const int right = std::min(a.left + a.width, b.left + b.width);
    const int bottom = std::min(a.top + a.height, b.top + b.height);
    if (right <= left || bottom <= top)
        return {};
    return {left, top, right - left, bottom - top};
}

// Releases a grab, on every path out of the marking.
class GrabGuard {
public:
    using Ungrab = xcb_void_cookie_t (*)(xcb_connection_t*, xcb_timestamp_t);
    GrabGuard(xcb_connection_t* connection, Ungrab ungrab) : connection_(connection), ungrab_(ungrab) {}
    ~GrabGuard()
    {
        ungrab_(connection_, XCB_CURRENT_TIME);
        xcb_flush(connection_);
    }
    GrabGuard(const GrabGuard&) = delete;
    GrabGuard& operator=(const GrabGuard&) = delete;

private:
    xcb_connection_t* connection_;
    Ungrab ungrab_;
};

// Waits, as its last act, until the server has carried out everything sent
// before: the overlay is gone once markArea returns.
class SyncOnExit {
public:
    explicit SyncOnExit(xcb_connection_t* connection) : connection_(connection) {}
    ~SyncOnExit()
    {
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    SyncOnExit(const SyncOnExit&) = delete;
    SyncOnExit& operator=(const SyncOnExit&) = delete;

private:
    xcb_connection_t* connection_;
};

const char* grabStatusText(std::uint8_t status)
{
    switch (status) {
    case XCB_GRAB_STATUS_ALREADY_GRABBED: return "another program holds it";
    case XCB_GRAB_STATUS_FROZEN: return "another program has frozen it";
    case XCB_GRAB_STATUS_NOT_VIEWABLE: return "the overlay is not viewable";
    case XCB_GRAB_STATUS_INVALID_TIME: return "the server refused the time";
    default: return "the server refused it";
    }
}

class Overlay {
public:
    Overlay(xcb_connection_t* connection, const xcb_screen_t* screen, const Picture& frozen);
    std::optional<Rect> run();

private:
    void checkPixelFormat() const;
    OwnedPixmap uploadPixmap(const Picture& picture);
    void createWindow();
    void loadKeyboardMapping();
    void openFont();
    void mapAndWait();
    void grab(const char* what, const std::function<std::uint8_t()>& attempt);
    void handle(const xcb_generic_event_t* event);
    void redraw(Rect area);
    Rect decorated(const std::optional<Rect>& marked) const;
    Rect labelBox(const Rect& marked) const;

    xcb_connection_t* c_;
    const xcb_screen_t* screen_;
    const Picture& frozen_;
    Rect surface_;
    SyncOnExit sync_;
    OwnedPixmap bright_;
    OwnedPixmap dim_;
    OwnedPixmap back_;
    OwnedGc gc_;
    OwnedCursor cursor_;
    OwnedFont font_;
    int textWidth_ = 0;  // of one character, in the fixed-width font
    int textAscent_ = 0;
    int textHeight_ = 0;
    OwnedWindow window_;
    std::vector<xcb_keysym_t> keysyms_;
    xcb_keycode_t minKeycode_ = 0;
    int keysymsPerKeycode_ = 0;
    AreaSelection selection_;
    Rect shown_; // what redraw last decorated, to be repainted when it moves
};

Overlay::Overlay(xcb_connection_t* connection, const xcb_screen_t* screen, const Picture& frozen)
    : c_(connection), screen_(screen), frozen_(frozen), surface_{0, 0, frozen.width(), frozen.height()},
      sync_(connection), selection_(frozen.width(), frozen.height())
{
    if (frozen.width() <= 0 || frozen.height() <= 0 || frozen.width() > 32767 || frozen.height() > 32767)
        fail("the frozen screen has no usable size");
    checkPixelFormat();

    bright_ = uploadPixmap(frozen);
    {
        // Half brightness, the marked part then stands out at full.
        std::vector<std::uint32_t> dimmed(static_cast<std::size_t>(frozen.width()) * frozen.height());
        for (int y = 0; y < frozen.height(); ++y) {
            const std::uint32_t* from = frozen.row(y);
            std::uint32_t* to = dimmed.data() + static_cast<std::size_t>(y) * frozen.width();
            for (int x = 0; x < frozen.width(); ++x)
                to[x] = ((from[x] >> 1) & 0x007f7f7f) | 0xff000000;
        }
        dim_ = uploadPixmap(Picture(frozen.width(), frozen.height(), frozen.width() * 4, dimmed.data(), nullptr));
    }
    const xcb_pixmap_t back = xcb_generate_id(c_);
    xcb_create_pixmap(c_, screen_->root_depth, back, screen_->root,
                      static_cast<std::uint16_t>(frozen.width()), static_cast<std::uint16_t>(frozen.height()));
    back_ = OwnedPixmap(c_, back);

    openFont();
    const xcb_gcontext_t gc = xcb_generate_id(c_);
    // Value order follows the XCB_GC_* bits.
    std::vector<std::uint32_t> gcValues{outlineColour, 0x000000};
    std::uint32_t gcMask = XCB_GC_FOREGROUND | XCB_GC_BACKGROUND | XCB_GC_GRAPHICS_EXPOSURES;
    if (font_.get()) {
        gcValues.push_back(font_.get());
        gcMask |= XCB_GC_FONT;
    }
    gcValues.push_back(0); // no GraphicsExpose events
    xcb_create_gc(c_, gc, back, gcMask, gcValues.data());
    gc_ = OwnedGc(c_, gc);

    loadKeyboardMapping();
    createWindow();

    XcbReply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(c_, xcb_query_pointer(c_, screen_->root), nullptr));
    if (pointer)
        selection_ = AreaSelection(frozen.width(), frozen.height(), {pointer->root_x, pointer->root_y});
}

void Overlay::checkPixelFormat() const
{
    // The frozen picture's 0xAARRGGBB words go to the server as they are.
    const xcb_setup_t* setup = xcb_get_setup(c_);
    const bool littleEndian = std::endian::native == std::endian::little;
    if ((setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) != littleEndian)
        fail("the X server's byte order differs from this machine's");
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem; xcb_format_next(&formats))
        if (formats.data->depth == screen_->root_depth && formats.data->bits_per_pixel == 32 &&
            (screen_->root_depth == 24 || screen_->root_depth == 32))
            return;
    fail("the screen's depth " + std::to_string(screen_->root_depth) + " cannot be shown (24 or 32 only)");
}

OwnedPixmap Overlay::uploadPixmap(const Picture& picture)
{
    const xcb_pixmap_t pixmap = xcb_generate_id(c_);
    xcb_create_pixmap(c_, screen_->root_depth, pixmap, screen_->root,
                      static_cast<std::uint16_t>(picture.width()), static_cast<std::uint16_t>(picture.height()));
    OwnedPixmap owned(c_, pixmap);
    const xcb_gcontext_t gc = xcb_generate_id(c_);
    xcb_create_gc(c_, gc, pixmap, 0, nullptr);
    const OwnedGc ownedGc(c_, gc);

    // In bands that each fit into one request.
    const std::size_t rowBytes = static_cast<std::size_t>(picture.width()) * 4;
    const std::size_t maxBytes = static_cast<std::size_t>(xcb_get_maximum_request_length(c_)) * 4 - 64;
    const int bandRows = static_cast<int>(std::max<std::size_t>(1, std::min<std::size_t>(maxBytes, 1 << 22) / rowBytes));
    std::vector<std::uint8_t> band;
    for (int top = 0; top < picture.height(); top += bandRows) {
        const int rows = std::min(bandRows, picture.height() - top);
        band.resize(rowBytes * rows);
        for (int y = 0; y < rows; ++y)
            std::memcpy(band.data() + rowBytes * y, picture.row(top + y), rowBytes);
        xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, static_cast<std::uint16_t>(picture.width()),
                      static_cast<std::uint16_t>(rows), 0, static_cast<std::int16_t>(top), 0,
                      screen_->root_depth, static_cast<std::uint32_t>(band.size()), band.data());
    }
    return owned;
}

void Overlay::openFont()
{
    const char name[] = "fixed";
    const xcb_font_t font = xcb_generate_id(c_);
    xcb_generic_error_t* error = xcb_request_check(c_, xcb_open_font_checked(c_, font, sizeof name - 1, name));
    if (error) {
        std::free(error); // no size label then; the marking works without it
        return;
    }
    font_ = OwnedFont(c_, font);
    XcbReply<xcb_query_font_reply_t> metrics(xcb_query_font_reply(c_, xcb_query_font(c_, font), nullptr));
    if (metrics) {
        textWidth_ = metrics->max_bounds.character_width;
        textAscent_ = metrics->font_ascent;
        textHeight_ = metrics->font_ascent + metrics->font_descent;
    }
}

void Overlay::loadKeyboardMapping()
{
    const xcb_setup_t* setup = xcb_get_setup(c_);
    minKeycode_ = setup->min_keycode;
    XcbReply<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
        c_, xcb_get_keyboard_mapping(c_, setup->min_keycode,
                                     static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1)),
        nullptr));
    if (!mapping)
        return;
    keysymsPerKeycode_ = mapping->keysyms_per_keycode;
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    keysyms_.assign(keysyms, keysyms + xcb_get_keyboard_mapping_keysyms_length(mapping.get()));
}

void Overlay::createWindow()
{
    OwnedFont cursorFont;
    const char cursorFontName[] = "cursor";
    const xcb_font_t font = xcb_generate_id(c_);
    xcb_generic_error_t* error =
        xcb_request_check(c_, xcb_open_font_checked(c_, font, sizeof cursorFontName - 1, cursorFontName));
    if (error) {
        std::free(error); // the default arrow then
    } else {
        cursorFont = OwnedFont(c_, font);
        const xcb_cursor_t cursor = xcb_generate_id(c_);
        xcb_create_glyph_cursor(c_, cursor, font, font, cursorFontCrosshair, cursorFontCrosshair + 1, 0, 0, 0,
                                0xffff, 0xffff, 0xffff);
        cursor_ = OwnedCursor(c_, cursor);
    }

    const xcb_window_t window = xcb_generate_id(c_);
    const std::uint32_t events = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                 XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_BUTTON_PRESS |
                                 XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION;
    // Value order follows the XCB_CW_* bits.
    const std::uint32_t values[] = {dim_.get(), 1, events, cursor_.get()};
    xcb_create_window(c_, screen_->root_depth, window, screen_->root, 0, 0,
                      static_cast<std::uint16_t>(surface_.width), static_cast<std::uint16_t>(surface_.height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                      XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK | XCB_CW_CURSOR, values);
    window_ = OwnedWindow(c_, window);
    const char title[] = "Tessagrab: mark an area";
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        sizeof title - 1, title);
}

void Overlay::mapAndWait()
{
    xcb_map_window(c_, window_.get());
    xcb_flush(c_);
    for (;;) {
        XcbReply<xcb_generic_event_t> event{xcb_wait_for_event(c_)};
        if (!event)
            fail("the connection to the X server broke");
        const auto type = event->response_type & 0x7f;
        if (type == XCB_MAP_NOTIFY &&
            reinterpret_cast<const xcb_map_notify_event_t*>(event.get())->window == window_.get())
            return;
        if (type == 0) {
            const auto* error = reinterpret_cast<const xcb_generic_error_t*>(event.get());
            fail("the overlay could not be shown (X error " + std::to_string(error->error_code) + " of request " +
                 std::to_string(error->major_code) + ")");
        }
    }
}

void Overlay::grab(const char* what, const std::function<std::uint8_t()>& attempt)
{
    const auto deadline = std::chrono::steady_clock::now() + grabRetryFor;
    for (;;) {
        const std::uint8_t status = attempt();
        if (status == XCB_GRAB_STATUS_SUCCESS)
            return;
        if (std::chrono::steady_clock::now() >= deadline)
            fail(std::string("cannot grab the ") + what + ": " + grabStatusText(status));
        std::this_thread::sleep_for(grabRetryEvery);
    }
}

std::optional<Rect> Overlay::run()
{
    mapAndWait();
    grab("pointer", [this] {
        XcbReply<xcb_grab_pointer_reply_t> reply(xcb_grab_pointer_reply(
            c_,
            xcb_grab_pointer(c_, 0, window_.get(),
                             XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                 XCB_EVENT_MASK_POINTER_MOTION,
                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, window_.get(), cursor_.get(),
                             XCB_CURRENT_TIME),
            nullptr));
        return reply ? reply->status : grabNoReply;
    });
    const GrabGuard pointerGrab(c_, &xcb_ungrab_pointer);
    grab("keyboard", [this] {
        XcbReply<xcb_grab_keyboard_reply_t> reply(xcb_grab_keyboard_reply(
            c_, xcb_grab_keyboard(c_, 0, window_.get(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr));
        return reply ? reply->status : grabNoReply;
    });
    const GrabGuard keyboardGrab(c_, &xcb_ungrab_keyboard);

    while (!selection_.finished()) {
        XcbReply<xcb_generic_event_t> event{xcb_wait_for_event(c_)};
        if (!event)
            fail("the connection to the X server broke");
        bool exposed = false;
        // Handle every event that is already there, then draw once.
        do {
            if ((event->response_type & 0x7f) == XCB_EXPOSE)
                exposed = true;
            else
                handle(event.get());
        } while (!selection_.finished() && (event.reset(xcb_poll_for_event(c_)), event));
        if (selection_.finished())
            break;
        const Rect now = decorated(selection_.marked());
        redraw(exposed ? surface_ : united(shown_, now));
        shown_ = now;
        xcb_flush(c_);
    }
    return selection_.result();
}

void Overlay::handle(const xcb_generic_event_t* event)
{
    switch (event->response_type & 0x7f) {
    case XCB_MOTION_NOTIFY: {
        const auto* motion = reinterpret_cast<const xcb_motion_notify_event_t*>(event);
        selection_.pointerMoved({motion->event_x, motion->event_y});
        break;
    }
    case XCB_BUTTON_PRESS: {
        const auto* press = reinterpret_cast<const xcb_button_press_event_t*>(event);
        selection_.buttonPressed(buttonOf(press->detail), {press->event_x, press->event_y});
        break;
    }
    case XCB_BUTTON_RELEASE: {
        const auto* release = reinterpret_cast<const xcb_button_release_event_t*>(event);
        selection_.pointerMoved({release->event_x, release->event_y});
        selection_.buttonReleased(buttonOf(release->detail));
        break;
    }
    case XCB_KEY_PRESS: {
        const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
        const std::size_t index = static_cast<std::size_t>(press->detail - minKeycode_) * keysymsPerKeycode_;
        const xcb_keysym_t keysym = index < keysyms_.size() ? keysyms_[index] : 0;
        const AreaSelection::Key key = keyOf(keysym);
        selection_.keyPressed(key, (press->state & XCB_MOD_MASK_SHIFT) != 0);
        if (key != AreaSelection::Key::Other && selection_.state() == AreaSelection::State::Dragging) {
            // The pointer follows the corner, so that moving the mouse goes on from there.
            const AreaSelection::Point corner = selection_.freeCorner();
            xcb_warp_pointer(c_, XCB_NONE, window_.get(), 0, 0, 0, 0, static_cast<std::int16_t>(corner.x),
                             static_cast<std::int16_t>(corner.y));
        }
        break;
    }
    default:
        break;
    }
}

Rect Overlay::labelBox(const Rect& marked) const
{
    // Below the rectangle's right end, or above it where the screen ends.
    const int width = textWidth_ * static_cast<int>(AreaSelection::sizeText(marked).size()) + 4;
    const int height = textHeight_ + 2;
    const int left = std::max(0, marked.left + marked.width - width);
    int top = marked.top + marked.height + 3;
    if (top + height > surface_.height)
        top = std::max(0, marked.top - height - 3);
    return {left, top, width, height};
}

Rect Overlay::decorated(const std::optional<Rect>& marked) const
{
    if (!marked)
        return {};
    // The outline lies just outside the rectangle.
    const Rect outline{marked->left - 1, marked->top - 1, marked->width + 2, marked->height + 2};
    return intersected(font_.get() ? united(outline, labelBox(*marked)) : outline, surface_);
}

void Overlay::redraw(Rect area)
{
    area = intersected(area, surface_);
    if (area.width == 0)
        return;
    const auto copy = [this](xcb_drawable_t from, xcb_drawable_t to, const Rect& r) {
        xcb_copy_area(c_, from, to, gc_.get(), static_cast<std::int16_t>(r.left), static_cast<std::int16_t>(r.top),
                      static_cast<std::int16_t>(r.left), static_cast<std::int16_t>(r.top),
                      static_cast<std::uint16_t>(r.width), static_cast<std::uint16_t>(r.height));
    };
    copy(dim_.get(), back_.get(), area);
    if (const auto marked = selection_.marked()) {
        const Rect bright = intersected(*marked, area);
        if (bright.width > 0)
            copy(bright_.get(), back_.get(), bright);
        const xcb_rectangle_t outline{static_cast<std::int16_t>(marked->left - 1),
                                      static_cast<std::int16_t>(marked->top - 1),
                                      static_cast<std::uint16_t>(marked->width + 1),
                                      static_cast<std::uint16_t>(marked->height + 1)};
        xcb_poly_rectangle(c_, back_.get(), gc_.get(), 1, &outline);
        if (font_.get()) {
            const std::string text = AreaSelection::sizeText(*marked);
            const Rect label = labelBox(*marked);
            xcb_image_text_8(c_, static_cast<std::uint8_t>(text.size()), back_.get(), gc_.get(),
                             static_cast<std::int16_t>(label.left + 2),
                             static_cast<std::int16_t>(label.top + 1 + textAscent_), text.c_str());
        }
    }
    copy(back_.get(), window_.get(), area);
}

} // namespace

std::optional<AreaSelection::Rect> markArea(xcb_connection_t* connection, const xcb_screen_t* screen,
                                            const Picture& frozen)
{
    Overlay overlay(connection, screen, frozen);
    return overlay.run();
}

} // namespace tessagrab
