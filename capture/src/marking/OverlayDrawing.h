#pragma once

#include "core/Rect.h"

#include <optional>

namespace tessagrab {

class OverlayWindow;

// What the overlay shows of the marking: the frozen screen dimmed, the
// marked part at full brightness with an outline just outside it and its
// size ("200 x 150") below its right end. Each frame goes through the back
// buffer, and only the part that changed is repainted.
class OverlayDrawing {
public:
    explicit OverlayDrawing(const OverlayWindow& overlay) : overlay_(overlay) {}

    // Shows `marked` (none: nothing marked); all of the window after an
    // Expose, else where the last frame's decoration and this one's lie.
    void show(const std::optional<Rect>& marked, bool exposed);

private:
    void repaint(const Rect& area, const std::optional<Rect>& marked);
    Rect decorated(const std::optional<Rect>& marked) const;
    Rect labelBox(const Rect& marked) const;

    const OverlayWindow& overlay_;
    Rect shown_; // what the last frame decorated
};

} // namespace tessagrab
