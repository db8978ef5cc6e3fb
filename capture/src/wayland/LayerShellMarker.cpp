/*
 * Lets the user mark a rectangle on a frozen picture of the screen, shown by layer-shell surfaces
 * that cover the outputs. markOnLayerShell makes a Marker, whose constructor binds the seat and
 * builds one overlay per output, with a bright and a dim copy of its part of the picture. run()
 * then loops: input events change the shared selection and mark the overlays dirty, dirty ones are
 * redrawn, and the loop ends when the selection is finished or no surface is left. Positions are
 * kept in layout pixels from the layout's top-left corner and turned into buffer pixels for
 * drawing.
 */
#include "wayland/LayerShellMarker.h"

#include "core/CaptureFailure.h"
#include "marking/LabelText.h"
#include "wayland/KeyRepeat.h"
#include "wayland/MarkingCursor.h"
#include "wayland/ShmBuffer.h"
#include "wayland/WaylandConnection.h"

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace tessagrab {

namespace {

using Selection = AreaSelection;

constexpr std::uint32_t outlineColour = 0xff3daee9u;  // the same light blue as on X11
// The same words and size as on X11.
constexpr const char* hintText = "Drag to mark, arrows to nudge, Return to take, Esc to cancel";
// Used for layoutText_ and for the overlays' own texts alike, so that the box measured for the
// label's place matches what is drawn.
constexpr double textPoints = 10;

// This deleter and the two below each drop one reference. xkbcommon counts them, so a keymap
// replaced in keymap_ lives on until the old state that uses it is gone too.
struct XkbContextFree {
    void operator()(xkb_context* context) const { xkb_context_unref(context); }
};
struct XkbKeymapFree {
    void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
};
struct XkbStateFree {
    void operator()(xkb_state* state) const { xkb_state_unref(state); }
};

// Works on keysyms, so the user's keyboard layout decides which key is which. The keypad's Enter
// counts as Return, but its arrows have keysyms of their own and come out as Other.
Selection::Key keyOf(xkb_keysym_t keysym)
{
    switch (keysym) {
    case XKB_KEY_Left: return Selection::Key::Left;
    case XKB_KEY_Right: return Selection::Key::Right;
    case XKB_KEY_Up: return Selection::Key::Up;
    case XKB_KEY_Down: return Selection::Key::Down;
    case XKB_KEY_Return:
    case XKB_KEY_KP_Enter: return Selection::Key::Return;
    case XKB_KEY_Escape: return Selection::Key::Escape;
    default: return Selection::Key::Other;
    }
}

Selection::Button buttonOf(std::uint32_t button)
{
    switch (button) {
    case BTN_LEFT: return Selection::Button::Left;
    case BTN_MIDDLE: return Selection::Button::Middle;
    case BTN_RIGHT: return Selection::Button::Right;
    default: return Selection::Button::Other;
    }
}

// The marking's surface on one output, with two buffers that take turns.
struct OutputOverlay {
    const WaylandOutput* output = nullptr;
    ProxyHolder<wl_surface> surface{nullptr, wl_surface_destroy};
    // Declared after the surface so that it is destroyed before it: the protocol wants the layer
    // role ended before its wl_surface goes.
    ProxyHolder<zwlr_layer_surface_v1> layer{nullptr, zwlr_layer_surface_v1_destroy};
    int scale = 1;        // buffer pixels per layout pixel
    int width = 0;        // the buffers' size
    int height = 0;
    Rect place;           // in layout pixels from the layout's top-left corner
    // True from the first configure until the compositor closes the surface. Attaching a buffer
    // before that configure is a protocol error, so nothing is drawn while this is false.
    bool configured = false;
    // Cleared only when a redraw has been committed; a redraw that finds both buffers busy leaves
    // it set.
    bool dirty = true;
    std::unique_ptr<LabelText> text;   // at the buffers' scale
    std::vector<std::uint32_t> bright;  // the frozen screen at the buffers' size
    // Same size and layout as bright, so one offset fits both images and the buffer.
    std::vector<std::uint32_t> dim;
    // The address of `busy` is given to the buffer's release listener, so a slot must stay where
    // it is for as long as its buffer lives.
    struct Slot {
        std::unique_ptr<ShmBuffer> buffer;
        bool busy = false;
    };
    std::array<Slot, 2> slots;
};

class Marker {
public:
    Marker(WaylandConnection& connection, const Picture& frozen);
    ~Marker();

    std::optional<Rect> run();

private:
    void createOverlays();
    void prepareImages(OutputOverlay& overlay);
    void redraw(OutputOverlay& overlay);
    void redrawDirty();
    void markAllDirty();
    Rect labelBox(const Rect& marked) const;
    // A key of the keyboard's keymap went down (or repeats), with the
    // modifiers as they are now.
    void keyPressed(std::uint32_t key);
    void repeatHeldKey();

    static void capabilities(void* data, wl_seat* seat, std::uint32_t capabilities);

    WaylandConnection& connection_;
    // Read only while the constructor prepares the overlays, which keep their own copies of the
    // pixels.
    const Picture& frozen_;
    // Must stay declared before frozenScale_ and selection_, whose initialisers read it.
    Rect layout_;
    // Picture pixels per layout pixel, used for both axes: a picture 5120 wide of a layout 2560
    // wide gives 2.0.
    double frozenScale_;
    Selection selection_;
    bool closed_ = false;
    LabelText layoutText_{textPoints, 1};  // for the label's place, in layout pixels

    std::vector<std::unique_ptr<OutputOverlay>> overlays_;
    ProxyHolder<wl_seat> seat_;
    ProxyHolder<wl_pointer> pointer_{nullptr, wl_pointer_release};
    ProxyHolder<wl_keyboard> keyboard_{nullptr, wl_keyboard_release};
    // Not owned; null while the pointer is on none of the overlays, and motion is then ignored.
    OutputOverlay* pointerOn_ = nullptr;
    // May be null if xkbcommon cannot make a context; the keymap handler checks for that, and
    // without a keymap keys do nothing.
    std::unique_ptr<xkb_context, XkbContextFree> xkb_{xkb_context_new(XKB_CONTEXT_NO_FLAGS)};
    std::unique_ptr<xkb_keymap, XkbKeymapFree> keymap_;
    std::unique_ptr<xkb_state, XkbStateFree> keyState_;
    KeyRepeat repeat_;
    std::unique_ptr<MarkingCursor> cursor_;
};

Marker::Marker(WaylandConnection& connection, const Picture& frozen)
    : connection_(connection), frozen_(frozen), layout_(connection.layoutBounds()),
      frozenScale_(static_cast<double>(frozen.width()) / static_cast<double>(std::max<std::int64_t>(1, layout_.width))),
      selection_(static_cast<int>(layout_.width), static_cast<int>(layout_.height),
                 {static_cast<int>(layout_.width / 2), static_cast<int>(layout_.height / 2)}),
      seat_(connection.bindSeat())
{
    if (!seat_)
        throw CaptureFailure("the compositor has no seat: nothing to mark an area with");
    static const wl_seat_listener seatListener{
        .capabilities = &Marker::capabilities,
        .name = [](void*, wl_seat*, const char*) {},
    };
    wl_seat_add_listener(seat_.get(), &seatListener, this);
    createOverlays();
    // One cursor serves all outputs, so it is made for the highest scale among them.
    int scale = 1;
    for (const auto& overlay : overlays_)
        scale = std::max(scale, overlay->scale);
    cursor_ = std::make_unique<MarkingCursor>(connection.compositor(), connection.shm(), scale);
}

Marker::~Marker()
{
    // The input objects go before the overlays, since pointerOn_ and the pointer's handlers refer
    // to those.
    keyboard_.reset();
    pointer_.reset();
    seat_.reset();
    cursor_.reset();
    overlays_.clear();
}

// The compositor sends this after the seat is bound and again whenever a device comes or goes.
// Each device is therefore compared with what is already held: made when new, dropped when gone,
// otherwise left alone.
void Marker::capabilities(void* data, wl_seat* seat, std::uint32_t capabilities)
{
    auto& self = *static_cast<Marker*>(data);
    const bool hasPointer = capabilities & WL_SEAT_CAPABILITY_POINTER;
    const bool hasKeyboard = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
    if (hasPointer && !self.pointer_) {
        static const wl_pointer_listener listener{
            .enter = [](void* data, wl_pointer* pointer, std::uint32_t serial, wl_surface* surface, wl_fixed_t x,
                        wl_fixed_t y) {
                auto& self = *static_cast<Marker*>(data);
                // Stays null if the surface is none of ours, so a former overlay's offset is not
                // applied to it.
                self.pointerOn_ = nullptr;
                for (auto& overlay : self.overlays_)
                    if (overlay->surface.get() == surface)
                        self.pointerOn_ = overlay.get();
                if (self.pointerOn_) {
                    // The seat's listener is set before the constructor makes the cursor, hence
                    // the check.
                    if (self.cursor_)
                        self.cursor_->show(pointer, serial);
                    // Surface coordinates are in layout pixels whatever the buffer scale, so
                    // adding the overlay's place is enough: x = 300 on an output placed at 1920
                    // becomes 2220.
                    self.selection_.pointerMoved({static_cast<int>(self.pointerOn_->place.x + wl_fixed_to_int(x)),
                                                  static_cast<int>(self.pointerOn_->place.y + wl_fixed_to_int(y))});
                    self.markAllDirty();
                }
            },
            .leave = [](void* data, wl_pointer*, std::uint32_t, wl_surface*) {
                static_cast<Marker*>(data)->pointerOn_ = nullptr;
            },
            .motion = [](void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
                auto& self = *static_cast<Marker*>(data);
                if (!self.pointerOn_)
                    return;
                // While a button is held, the events stay with the surface where it was pressed,
                // and x or y may lie beyond its edges or below 0. Adding that surface's place
                // still gives the right point, so a drag can cross outputs.
                self.selection_.pointerMoved({static_cast<int>(self.pointerOn_->place.x + wl_fixed_to_int(x)),
                                              static_cast<int>(self.pointerOn_->place.y + wl_fixed_to_int(y))});
                self.markAllDirty();
            },
            .button = [](void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button,
                         std::uint32_t state) {
                auto& self = *static_cast<Marker*>(data);
                // A Wayland button event carries no position, so the press is given the
                // selection's own free corner.
                if (state == WL_POINTER_BUTTON_STATE_PRESSED)
                    self.selection_.buttonPressed(buttonOf(button), self.selection_.freeCorner());
                else
                    self.selection_.buttonReleased(buttonOf(button));
                self.markAllDirty();
            },
            .axis = [](void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {},
            .frame = [](void*, wl_pointer*) {},
            .axis_source = [](void*, wl_pointer*, std::uint32_t) {},
            .axis_stop = [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},
            .axis_discrete = [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
            .axis_value120 = [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
        };
        self.pointer_.reset(wl_seat_get_pointer(seat));
        // Set before the next dispatch, so the first events of the new object find their handlers.
        wl_pointer_add_listener(self.pointer_.get(), &listener, &self);
    } else if (!hasPointer && self.pointer_) {
        self.pointer_.reset();
        self.pointerOn_ = nullptr;
    }
    if (hasKeyboard && !self.keyboard_) {
        static const wl_keyboard_listener listener{
            .keymap = [](void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size) {
                auto& self = *static_cast<Marker*>(data);
                self.repeat_.stop();  // its key may mean something else now
                if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && self.xkb_) {
                    // Mapped privately, because the compositor may hand out a descriptor that
                    // refuses a shared mapping.
                    void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
                    if (text != MAP_FAILED) {
                        self.keymap_.reset(xkb_keymap_new_from_string(self.xkb_.get(), static_cast<const char*>(text),
                                                                      XKB_KEYMAP_FORMAT_TEXT_V1,
                                                                      XKB_KEYMAP_COMPILE_NO_FLAGS));
                        munmap(text, size);
                        // The state always follows the keymap: if the text did not compile, both
                        // are null and keyPressed() ignores keys until a usable keymap comes.
                        self.keyState_.reset(self.keymap_ ? xkb_state_new(self.keymap_.get()) : nullptr);
                    }
                }
                // The descriptor is ours to close, whether or not the keymap was used.
                close(fd);
            },
            .enter = [](void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {},
            .leave = [](void* data, wl_keyboard*, std::uint32_t, wl_surface*) {
                static_cast<Marker*>(data)->repeat_.stop();
            },
            .key = [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key, std::uint32_t state) {
                auto& self = *static_cast<Marker*>(data);
                if (state != WL_KEYBOARD_KEY_STATE_PRESSED) {
                    self.repeat_.release(key);
                    return;
                }
                // The press acts at once; the timer armed below only adds the repeats that follow
                // after the delay.
                self.keyPressed(key);
                // The arrows nudge on while held, as X11 repeats them. As
                // there, another key that repeats (a letter, not Shift)
                // takes the repeat over, and only arrows do anything here.
                if (self.keyState_ && xkb_keymap_key_repeats(self.keymap_.get(), key + 8)) {
                    const Selection::Key which = keyOf(xkb_state_key_get_one_sym(self.keyState_.get(), key + 8));
                    if (which == Selection::Key::Left || which == Selection::Key::Right
                        || which == Selection::Key::Up || which == Selection::Key::Down)
                        self.repeat_.press(key);
                    else
                        self.repeat_.stop();
                }
            },
            .modifiers = [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
                            std::uint32_t locked, std::uint32_t group) {
                auto& self = *static_cast<Marker*>(data);
                // Repeats look at this state afresh, so Shift pressed while an arrow is held
                // counts from the next repeat on.
                if (self.keyState_)
                    xkb_state_update_mask(self.keyState_.get(), depressed, latched, locked, 0, 0, group);
            },
            .repeat_info = [](void* data, wl_keyboard*, std::int32_t rate, std::int32_t delay) {
                static_cast<Marker*>(data)->repeat_.setRate(rate, delay);
            },
        };
        self.keyboard_.reset(wl_seat_get_keyboard(seat));
        wl_keyboard_add_listener(self.keyboard_.get(), &listener, &self);
    } else if (!hasKeyboard && self.keyboard_) {
        self.keyboard_.reset();
        // No release or leave event can come from a keyboard that is gone, so the repeat has to be
        // ended here.
        self.repeat_.stop();
    }
}

// Builds a surface for each output and asks for its configure. The size the compositor suggests
// there is not used: the buffers follow the output's logical size and scale, fixed here for the
// overlay's whole life.
void Marker::createOverlays()
{
    static const zwlr_layer_surface_v1_listener listener{
        .configure = [](void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t, std::uint32_t) {
            auto& overlay = *static_cast<OutputOverlay*>(data);
            // The configure has to be acknowledged before the commit that brings the first buffer.
            zwlr_layer_surface_v1_ack_configure(layer, serial);
            overlay.configured = true;
            overlay.dirty = true;
        },
        .closed = [](void* data, zwlr_layer_surface_v1*) { static_cast<OutputOverlay*>(data)->configured = false; },
    };
    for (const auto& output : connection_.outputs()) {
        auto overlay = std::make_unique<OutputOverlay>();
        overlay->output = output.get();
        // A scale below 1 would make empty buffers and, at 0, a division by zero in
        // prepareImages().
        overlay->scale = std::max(1, output->scale);
        // The layout may start at a negative position: with its left edge at -1920, an output at
        // logical x 0 gets place.x = 1920.
        overlay->place = {output->logical.x - layout_.x, output->logical.y - layout_.y, output->logical.width,
                          output->logical.height};
        // An output of 1920 layout pixels at scale 2 gets 3840 buffer pixels. Being a multiple of
        // the scale, the size meets the protocol's rule for scaled buffers.
        overlay->width = static_cast<int>(overlay->place.width) * overlay->scale;
        overlay->height = static_cast<int>(overlay->place.height) * overlay->scale;
        overlay->text = std::make_unique<LabelText>(textPoints, overlay->scale);
        overlay->surface.reset(wl_compositor_create_surface(connection_.compositor()));
        overlay->layer.reset(zwlr_layer_shell_v1_get_layer_surface(connection_.layerShell(), overlay->surface.get(),
                                                                   output->output.get(),
                                                                   ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY,
                                                                   "tessagrab-marking"));
        // The listener keeps this raw pointer. It stays good when the unique_ptr moves into
        // overlays_, as the overlay itself does not move.
        zwlr_layer_surface_v1_add_listener(overlay->layer.get(), &listener, overlay.get());
        zwlr_layer_surface_v1_set_anchor(overlay->layer.get(),
                                         ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM
                                             | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
        // With -1 the surface reaches the output's edges and is not pushed aside by the space that
        // panels reserve.
        zwlr_layer_surface_v1_set_exclusive_zone(overlay->layer.get(), -1);
        // Exclusive, so that the keys reach the marking without a click on it first.
        zwlr_layer_surface_v1_set_keyboard_interactivity(overlay->layer.get(),
                                                         ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
        wl_surface_set_buffer_scale(overlay->surface.get(), overlay->scale);
        // Committed without a buffer on purpose: this is what makes the compositor send the first
        // configure.
        wl_surface_commit(overlay->surface.get());
        prepareImages(*overlay);
        overlays_.push_back(std::move(overlay));
    }
}

// Takes the nearest picture pixel for each buffer pixel, without averaging. With place.x 1920,
// scale 2 and frozenScale_ 2, column 5 reads picture column (1920 + 2.5) * 2 = 3845. On an output
// of scale 1 the same picture gives every second pixel.
void Marker::prepareImages(OutputOverlay& overlay)
{
    const auto size = static_cast<std::size_t>(overlay.width) * static_cast<std::size_t>(overlay.height);
    overlay.bright.resize(size);
    overlay.dim.resize(size);
    // The column mapping is the same for every row, so it is worked out once; the clamp keeps
    // rounding from reaching past the picture's edge.
    std::vector<int> columns(static_cast<std::size_t>(overlay.width));
    for (int x = 0; x < overlay.width; ++x)
        columns[static_cast<std::size_t>(x)] = std::clamp(
            static_cast<int>(std::floor((static_cast<double>(overlay.place.x) + static_cast<double>(x) / overlay.scale)
                                        * frozenScale_)),
            0, frozen_.width() - 1);
    for (int y = 0; y < overlay.height; ++y) {
        const int row = std::clamp(
            static_cast<int>(std::floor((static_cast<double>(overlay.place.y) + static_cast<double>(y) / overlay.scale)
                                        * frozenScale_)),
            0, frozen_.height() - 1);
        const std::uint32_t* from = frozen_.row(row);
        std::uint32_t* bright = overlay.bright.data() + static_cast<std::size_t>(y) * overlay.width;
        std::uint32_t* dim = overlay.dim.data() + static_cast<std::size_t>(y) * overlay.width;
        // Halving shifts the whole word at once, and the mask removes the bit each channel
        // receives from its neighbour: 0xff804020 becomes 0xff402010.
        for (int x = 0; x < overlay.width; ++x) {
            // Opaque whatever the picture keeps in its fourth byte.
            const std::uint32_t pixel = from[columns[static_cast<std::size_t>(x)]] | 0xff000000u;
            bright[x] = pixel;
            // Half brightness, the marked part then stands out at full.
            dim[x] = ((pixel >> 1) & 0x007f7f7fu) | 0xff000000u;
        }
    }
}

// Serves real presses and repeats alike. Until a keymap has come there is no state to translate
// with, and the key is dropped.
void Marker::keyPressed(std::uint32_t key)
{
    if (!keyState_)
        return;
    // Wayland sends evdev key codes, and xkb's are 8 higher: the left arrow, 105, is looked up as
    // 113.
    const xkb_keysym_t keysym = xkb_state_key_get_one_sym(keyState_.get(), key + 8);
    // The comparison matters: xkbcommon returns -1 for a modifier the keymap does not know, which
    // would count as true on its own.
    const bool shift = xkb_state_mod_name_is_active(keyState_.get(), XKB_MOD_NAME_SHIFT, XKB_STATE_MODS_EFFECTIVE) > 0;
    selection_.keyPressed(keyOf(keysym), shift);
    markAllDirty();
}

void Marker::repeatHeldKey()
{
    // Each repeat that came due, also those a busy moment held back.
    for (int due = repeat_.takeDue(); due > 0 && !selection_.finished(); --due)
        keyPressed(repeat_.key());
}

// Measured at scale 1 in layout pixels, so that all outputs agree on the label's place even when
// it spans two of them.
Rect Marker::labelBox(const Rect& marked) const
{
    // Below the rectangle's right end, or above it where the layout ends.
    constexpr int gap = 3;
    const LabelText::Box box = layoutText_.measure(Selection::labelText(marked));
    const std::int64_t left = std::max<std::int64_t>(0, marked.right() - box.width);
    std::int64_t top = marked.bottom() + gap;
    // In a layout 1080 high, a rectangle from 500 to 1070 with a box 20 high would need 1070 + 3 +
    // 20 = 1093, so the label goes to 500 - 20 - 3 = 477. If there is no room above either, it
    // starts at 0 and overlaps the rectangle.
    if (top + box.height > layout_.height)
        top = std::max<std::int64_t>(0, marked.y - box.height - gap);
    return {left, top, box.width, box.height};
}

// Every output is marked, since the rectangle and its label may leave one output and enter
// another. Several events before the next pass of the loop cost only one redraw.
void Marker::markAllDirty()
{
    for (auto& overlay : overlays_)
        overlay->dirty = true;
}

void Marker::redraw(OutputOverlay& overlay)
{
    // A busy buffer may still be read by the compositor and must not be written. With both busy
    // the overlay stays dirty, and the release event wakes the loop for another try.
    auto free = std::find_if(overlay.slots.begin(), overlay.slots.end(), [](const auto& slot) { return !slot.busy; });
    if (free == overlay.slots.end())
        return;  // drawn once the compositor gives a buffer back
    if (!free->buffer) {
        // Made when the slot is first needed and then kept, which works because the overlay's size
        // does not change.
        free->buffer = std::make_unique<ShmBuffer>(connection_.shm(), overlay.width, overlay.height, overlay.width * 4,
                                                   WL_SHM_FORMAT_XRGB8888);
        static const wl_buffer_listener released{
            .release = [](void* data, wl_buffer*) { *static_cast<bool*>(data) = false; },
        };
        wl_buffer_add_listener(free->buffer->buffer(), &released, &free->busy);
    }
    auto* pixels = reinterpret_cast<std::uint32_t*>(free->buffer->mapping()->data());
    // The whole picture is laid down anew, because this buffer still holds an older frame than the
    // one on screen. The rows have no padding, so one copy does it.
    std::memcpy(pixels, overlay.dim.data(), overlay.dim.size() * 4);

    const int k = overlay.scale;
    // Each edge is clamped by itself, so a rectangle that misses this output ends up empty. With
    // place.x 1920 and k = 2, x from 1900 to 1950 becomes 0 to 60.
    const auto toBuffer = [&](const Rect& r) {
        // In this output's buffer pixels, cut to the buffer.
        const int left = std::clamp(static_cast<int>((r.x - overlay.place.x) * k), 0, overlay.width);
        const int top = std::clamp(static_cast<int>((r.y - overlay.place.y) * k), 0, overlay.height);
        const int right = std::clamp(static_cast<int>((r.x + r.width - overlay.place.x) * k), 0, overlay.width);
        const int bottom = std::clamp(static_cast<int>((r.y + r.height - overlay.place.y) * k), 0, overlay.height);
        return Rect{left, top, right - left, bottom - top};
    };
    const auto fill = [&](const Rect& r, std::uint32_t colour) {
        const Rect b = toBuffer(r);
        for (std::int64_t y = b.y; y < b.bottom(); ++y)
            std::fill_n(pixels + y * overlay.width + b.x, b.width, colour);
    };
    if (const auto marked = selection_.marked()) {
        const Rect b = toBuffer(*marked);
        // Brings back the bright pixels inside the marked part, row by row at the same offsets.
        for (std::int64_t y = b.y; y < b.bottom(); ++y)
            std::memcpy(pixels + y * overlay.width + b.x, overlay.bright.data() + y * overlay.width + b.x,
                        static_cast<std::size_t>(b.width) * 4);
        // The outline lies just outside the rectangle.
        const std::int64_t l = marked->x - 1, t = marked->y - 1, r = marked->right(), bm = marked->bottom();
        // Two pixels longer than the rectangle, to cover both corners: for x = 10 and width 5 the
        // line runs from 9 to 15. It is one layout pixel thick, so k buffer pixels.
        fill({l, t, marked->width + 2, 1}, outlineColour);
        fill({l, bm, marked->width + 2, 1}, outlineColour);
        fill({l, t, 1, marked->height + 2}, outlineColour);
        fill({r, t, 1, marked->height + 2}, outlineColour);
        const Rect label = labelBox(*marked);
        overlay.text->draw(Selection::labelText(*marked), (label.x - overlay.place.x) * k,
                           (label.y - overlay.place.y) * k, pixels, overlay.width, overlay.height, overlay.width * 4);
    }
    // The hint goes once the user has started; each output shows it.
    if (selection_.state() == Selection::State::Idle) {
        // Centred, but never starting left of the buffer: 800 wide in 3840 starts at 1520. The 24
        // is in layout pixels, hence the factor k.
        const LabelText::Box box = overlay.text->measure(hintText);
        overlay.text->draw(hintText, std::max(0, (overlay.width - box.width) / 2), 24 * k, pixels, overlay.width,
                           overlay.height, overlay.width * 4);
    }
    wl_surface_attach(overlay.surface.get(), free->buffer->buffer(), 0, 0);
    // Everything was rewritten, so the damage is the full buffer, given in buffer pixels.
    wl_surface_damage_buffer(overlay.surface.get(), 0, 0, overlay.width, overlay.height);
    wl_surface_commit(overlay.surface.get());
    // Stays set until the release listener clears it; the slot is out of use meanwhile.
    free->busy = true;
    overlay.dirty = false;
}

void Marker::redrawDirty()
{
    for (auto& overlay : overlays_)
        if (overlay->configured && overlay->dirty)
            redraw(*overlay);
}

// Returns the rectangle in layout pixels from the layout's top-left corner, or nothing when there
// is no result or no surface is left.
std::optional<Rect> Marker::run()
{
    connection_.roundtrip();  // the first configure of each surface
    for (;;) {
        if (selection_.finished())
            return selection_.result();
        // Relies on the roundtrip above: before any configure has come, this would look as if
        // every surface had been closed.
        const bool anyShown = std::any_of(overlays_.begin(), overlays_.end(),
                                          [](const auto& overlay) { return overlay->configured; });
        if (!anyShown)
            return std::nullopt;  // the compositor closed our surfaces
        redrawDirty();
        // The drawing is done before this wait, so each pass shows what the previous events
        // changed. If the timer turns out to have nothing due, takeDue() gives 0 and no key is
        // repeated.
        if (connection_.dispatchOrWake(repeat_.fd()))
            repeatHeldKey();
    }
}

} // namespace

std::optional<Rect> markOnLayerShell(WaylandConnection& connection, const Picture& frozen)
{
    std::optional<Rect> marked;
    {
        // The block ends the Marker, and with it the surfaces, before the roundtrip below; the
        // result is declared outside to outlive it.
        Marker marker(connection, frozen);
        marked = marker.run();
    }
    // The surfaces are gone once the compositor has handled their end.
    connection.roundtrip();
    return marked;
}

} // namespace tessagrab
