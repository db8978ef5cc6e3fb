#pragma once

#include "marking/AreaSelection.h"
#include "x11/XcbHandles.h"

#include <xcb/xcb.h>

#include <optional>
#include <vector>

namespace tessagrab {

// The keyboard and the pointer during the marking: grabbed for the overlay,
// their events turned into the selection's keys, buttons and motions. The
// grabs end when it goes.
class MarkingInput {
public:
    // Reads the keyboard mapping.
    explicit MarkingInput(xcb_connection_t* connection);

    // Grabs the pointer and then the keyboard for `overlay`, retrying for
    // about a second while another program holds them (an open menu, a
    // drag). Throws CaptureFailure when that does not end.
    void grab(xcb_window_t overlay, xcb_cursor_t cursor);

    // Feeds one event to `selection`. Keys that move the free corner warp
    // the pointer there, so that the mouse goes on from where they left it.
    void handle(const xcb_generic_event_t* event, AreaSelection& selection, xcb_window_t overlay);

private:
    xcb_keysym_t keysymOf(xcb_keycode_t keycode) const;

    xcb_connection_t* c_;
    std::vector<xcb_keysym_t> keysyms_;
    xcb_keycode_t minKeycode_ = 0;
    int keysymsPerKeycode_ = 0;
    std::optional<GrabHolder<&xcb_ungrab_pointer>> pointerGrab_;
    std::optional<GrabHolder<&xcb_ungrab_keyboard>> keyboardGrab_; // released first
};

} // namespace tessagrab
