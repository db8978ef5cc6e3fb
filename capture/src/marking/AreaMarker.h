#pragma once

#include "marking/AreaSelection.h"

#include <tessagrab/Picture.h>

#include <xcb/xcb.h>

#include <optional>

namespace tessagrab {

// Lets the user mark a rectangle on the frozen screen.
//
// `frozen` is a picture of the whole root window; it is shown dimmed on an
// override-redirect window over the root, with a crosshair pointer, and the
// marked part undimmed, outlined and labelled with its size. Keys and buttons
// as AreaSelection describes them.
//
// Returns the rectangle in root coordinates, or nothing when the user
// cancels. Throws CaptureFailure when the pointer or the
// keyboard cannot be grabbed within about a second (another program holds a
// grab) or the screen's pixel format cannot be shown. On every path the grabs
// are released and the overlay is gone from the server before it returns.
std::optional<AreaSelection::Rect> markArea(xcb_connection_t* connection, const xcb_screen_t* screen,
                                            const Picture& frozen);

} // namespace tessagrab
