#pragma once

#include "marking/AreaSelection.h"

#include <tessagrab/Picture.h>

#include <optional>

namespace tessagrab {

class WaylandConnection;

// Lets the user mark a rectangle on the frozen screen of a compositor with
// layer-shell: `frozen` (the whole layout, at the layout's scale) is shown
// dimmed on an overlay-layer surface over every output, which takes the
// keyboard; the marked part is undimmed, outlined and labelled with its size.
// Keys and buttons as AreaSelection describes them; held arrows repeat at the
// keyboard's rate (KeyRepeat), and the pointer is a crosshair (MarkingCursor).
//
// Each surface's buffers are drawn as the user sees its output, in layout
// pixels times the output's scale, with no buffer transform: on a turned
// output the compositor turns them with everything else, so that the frozen
// picture, the pointer's place and the marked rectangle all stay in layout
// pixels.
//
// Returns the rectangle in layout pixels from the layout's top-left corner,
// or nothing when the user cancels (or the compositor closes the surfaces).
// The surfaces are gone from the compositor before it returns, also when it
// throws CaptureFailure because the connection broke.
std::optional<Rect> markOnLayerShell(WaylandConnection& connection, const Picture& frozen);

} // namespace tessagrab
