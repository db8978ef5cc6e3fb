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
