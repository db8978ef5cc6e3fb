/*
 * Takes the pointer and the keyboard for the overlay and translates X events into calls on an
 * AreaSelection. The keyboard mapping is read once, at construction, and each key press is looked
 * up in that copy. grab() comes after the overlay is mapped and before the event loop, which then
 * passes its events to handle(). Data also flows back: after a key has moved the free corner, the
 * pointer is sent after it.
 */
#include "marking/MarkingInput.h"

#include "core/CaptureFailure.h"

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace tessagrab {

namespace {

using namespace std::chrono_literals;

// Another program's grab (an open menu, a drag) usually ends within moments.
constexpr auto grabRetryFor = 1s;
constexpr auto grabRetryEvery = 10ms;
constexpr std::uint8_t grabNoReply = 0xff; // not a status the server sends

// Keysyms of the keys the marking uses (X11/keysymdef.h).
constexpr xcb_keysym_t keysymLeft = 0xff51, keysymUp = 0xff52, keysymRight = 0xff53,
                       keysymDown = 0xff54, keysymReturn = 0xff0d, keysymKeypadEnter = 0xff8d,
                       keysymEscape = 0xff1b;

// Return and the keypad's Enter both accept. Other is ignored by the selection, so unrelated keys
// have no effect.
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

// Buttons from 4 on, which X commonly uses for the wheel, become Other, so scrolling neither
// starts nor ends a marking.
AreaSelection::Button buttonOf(xcb_button_t button)
{
    switch (button) {
    case 1: return AreaSelection::Button::Left;
    case 2: return AreaSelection::Button::Middle;
    case 3: return AreaSelection::Button::Right;
    default: return AreaSelection::Button::Other;
    }
}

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

// Calls `attempt` until it reports success. The deadline is looked at only after a failed attempt,
// so there is at least one try, and the message gives the reason of the latest failure rather than
// the first.
void retryGrab(const char* what, const std::function<std::uint8_t()>& attempt)
{
    const auto deadline = std::chrono::steady_clock::now() + grabRetryFor;
    for (;;) {
        const std::uint8_t status = attempt();
        if (status == XCB_GRAB_STATUS_SUCCESS)
            return;
        if (std::chrono::steady_clock::now() >= deadline)
            throw CaptureFailure(std::string("cannot grab the ") + what + ": " + grabStatusText(status));
        std::this_thread::sleep_for(grabRetryEvery);
    }
}

} // namespace

// Copies the server's table of keysyms, a flat array with keysymsPerKeycode_ entries for each
// keycode from minKeycode_ on. Without a reply the table stays empty: keys then do nothing, but
// marking with the mouse still works.
MarkingInput::MarkingInput(xcb_connection_t* connection) : c_(connection)
{
    const xcb_setup_t* setup = xcb_get_setup(c_);
    minKeycode_ = setup->min_keycode;
    XcbError error;
    // The count includes both ends: keycodes 8 to 255 make 248, which fits the request's 8-bit
    // field.
    const auto mapping = takeReply(
        xcb_get_keyboard_mapping_reply, c_,
        xcb_get_keyboard_mapping(c_, setup->min_keycode,
                                 static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1)),
        error);
    if (!mapping)
        return;
    keysymsPerKeycode_ = mapping->keysyms_per_keycode;
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    keysyms_.assign(keysyms, keysyms + xcb_get_keyboard_mapping_keysyms_length(mapping.get()));
}

// The overlay must be viewable by now, or the server refuses the grab. Each holder is set only
// after its grab has succeeded, so nothing is released that was not obtained; if the keyboard
// fails, the pointer's holder is already in place and lets go when this object is destroyed.
void MarkingInput::grab(xcb_window_t overlay, xcb_cursor_t cursor)
{
    retryGrab("pointer", [&] {
        XcbError error;
        // With owner_events 0 the events are reported relative to the overlay, which is why
        // handle() can use event_x and event_y as they come. The second `overlay` confines the
        // pointer to it.
        const auto reply = takeReply(
            xcb_grab_pointer_reply, c_,
            xcb_grab_pointer(c_, 0, overlay,
                             XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                 XCB_EVENT_MASK_POINTER_MOTION,
                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, overlay, cursor, XCB_CURRENT_TIME),
            error);
        // A missing reply counts as one more failed attempt, so it too is retried until the
        // deadline.
        return reply ? reply->status : grabNoReply;
    });
    pointerGrab_.emplace(c_);
    retryGrab("keyboard", [&] {
        XcbError error;
        const auto reply = takeReply(
            xcb_grab_keyboard_reply, c_,
            xcb_grab_keyboard(c_, 0, overlay, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), error);
        return reply ? reply->status : grabNoReply;
    });
    keyboardGrab_.emplace(c_);
}

xcb_keysym_t MarkingInput::keysymOf(xcb_keycode_t keycode) const
{
    // With 7 keysyms per keycode and a lowest keycode of 8, keycode 113 is at (113 - 8) * 7 = 735.
    // This is the key's first, unshifted entry, so holding Shift does not change which key is
    // seen. An index outside the table gives 0, which keyOf() turns into Other.
    const std::size_t index = static_cast<std::size_t>(keycode - minKeycode_) * keysymsPerKeycode_;
    return index < keysyms_.size() ? keysyms_[index] : 0;
}

void MarkingInput::handle(const xcb_generic_event_t* event, AreaSelection& selection, xcb_window_t overlay)
{
    // The top bit only says that another client sent the event; it is masked off to leave the
    // type.
    switch (event->response_type & 0x7f) {
    case XCB_MOTION_NOTIFY: {
        const auto* motion = reinterpret_cast<const xcb_motion_notify_event_t*>(event);
        selection.pointerMoved({motion->event_x, motion->event_y});
        break;
    }
    case XCB_BUTTON_PRESS: {
        const auto* press = reinterpret_cast<const xcb_button_press_event_t*>(event);
        selection.buttonPressed(buttonOf(press->detail), {press->event_x, press->event_y});
        break;
    }
    case XCB_BUTTON_RELEASE: {
        const auto* release = reinterpret_cast<const xcb_button_release_event_t*>(event);
        // The release carries its own position, which may be past the last motion seen. It has to
        // be applied first, because buttonReleased() can finish the selection, after which moves
        // are ignored.
        selection.pointerMoved({release->event_x, release->event_y});
        selection.buttonReleased(buttonOf(release->detail));
        break;
    }
    case XCB_KEY_PRESS: {
        const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
        const AreaSelection::Key key = keyOf(keysymOf(press->detail));
        selection.keyPressed(key, (press->state & XCB_MOD_MASK_SHIFT) != 0);
        // Return and Escape end a drag, so they do not get here with the state still Dragging; in
        // practice an arrow was pressed.
        if (key != AreaSelection::Key::Other && selection.state() == AreaSelection::State::Dragging) {
            const AreaSelection::Point corner = selection.freeCorner();
            // Without this the next small mouse motion would pull the free corner back to the old
            // pointer position. The request is only queued here and goes out with the caller's
            // next flush.
            xcb_warp_pointer(c_, XCB_NONE, overlay, 0, 0, 0, 0, static_cast<std::int16_t>(corner.x),
                             static_cast<std::int16_t>(corner.y));
        }
        break;
    }
    default:
        break;
    }
}

} // namespace tessagrab
