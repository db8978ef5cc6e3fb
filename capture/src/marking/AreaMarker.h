#pragma once

#include "core/Rect.h"

#include <tessagrab/Picture.h>

#include <optional>

namespace tessagrab {

class XcbConnection;

// Lets the user mark a rectangle on the frozen screen.
//
// `frozen` is a picture of the whole root window; it is shown dimmed on an
// override-redirect window over the root (OverlayWindow), the marked part
// undimmed, outlined and labelled with its place and size, with a hint of
// the keys until the user starts (OverlayDrawing), its text at the desktop's
// scale (screenDpi). Keys and
// buttons as AreaSelection describes them (MarkingInput).
//
// Returns the rectangle in root coordinates, or nothing when the user
// cancels. Throws CaptureFailure when the pointer or the keyboard cannot be
// grabbed within about a second (another program holds a grab) or the
// screen's pixel format cannot be shown. On every path the grabs are
// released and the overlay is gone from the server before it returns.
std::optional<Rect> markArea(const XcbConnection& connection, const Picture& frozen);

} // namespace tessagrab
