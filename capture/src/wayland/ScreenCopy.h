#pragma once

#include "core/Rect.h"
#include "wayland/ShmBuffer.h"

#include <tessagrab/Picture.h>

#include <memory>

namespace tessagrab {

class WaylandConnection;

// Captures through the wlroots screen-copy protocol.
//
// The picture of a part of the layout has that part's size in layout pixels
// times the layout's scale, the largest buffer scale of its outputs (2 when
// one output has scale 2): every output shows at its own buffer pixels where
// it has that scale, outputs of a smaller scale are enlarged to it (nearest
// pixel). Places in the layout that no output covers are black.
//
// Turned and flipped outputs come out as the user sees them. The compositor
// hands back each output's pixels in its buffer's own orientation: on an
// output of 1280 x 720 turned by 90 degrees the layout has a place of
// 720 x 1280 and a region of it w x h comes as a buffer of h x w (times the
// scale). Its pixel (bx, by) shows at layout (H - 1 - by, bx) of the region,
// H being the buffer's height; 180 and 270 degrees, and each of them
// flipped left to right first, go alike (wl_output's transform, as wlroots
// turns the layout into the buffer). A buffer flagged y-inverted holds its
// rows bottom up before any of this. Untransformed outputs keep the fast
// way: the picture is the compositor's memory itself.
class ScreenCopy {
public:
    // `connection` must offer screen-copy and outlive this object.
    explicit ScreenCopy(WaylandConnection& connection);

    // `area` in layout coordinates, already cut to the layout's bounds.
    // Throws CaptureFailure when the compositor refuses a copy or goes away.
    Picture capture(const Rect& area, bool pointer);

    // The layout's scale, see above.
    double layoutScale() const;

private:
    WaylandConnection& connection_;
    ShmPool pool_;
};

} // namespace tessagrab
