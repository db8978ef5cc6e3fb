#pragma once

#include "core/Rect.h"
#include "marking/OverlayText.h"

#include <optional>

namespace tessagrab {

class OverlayWindow;

// What the overlay shows of the marking: the frozen screen dimmed, the
// marked part at full brightness with an outline just outside it and a label
// with its place and size ("500, 200  300 x 300") below its right end; before
// the user starts, a one-line hint at the top. Each frame goes through the
// back buffer, and only the part that changed is repainted.
class OverlayDrawing {
public:
    static constexpr const char* hintText = "Drag to mark, arrows to nudge, Return to take, Esc to cancel";
    // The text's size in points, drawn at `dpi` (screenDpi).
    static constexpr double textPoints = 10;

    OverlayDrawing(const OverlayWindow& overlay, double dpi);

    // Shows `marked` (none: nothing marked) and, with `hint`, the hint; all
    // of the window after an Expose, else where the last frame's decoration
    // and this one's lie.
    void show(const std::optional<Rect>& marked, bool hint, bool exposed);

    // Where the label of `marked` and the hint stand; empty without text.
    Rect labelBox(const Rect& marked) const;
    Rect hintBox() const;

private:
    void repaint(const Rect& area, const std::optional<Rect>& marked, bool hint);
    Rect decorated(const std::optional<Rect>& marked, bool hint) const;

    const OverlayWindow& overlay_;
    OverlayText text_;
    int gap_; // between the rectangle and its label, the hint and the top
    Rect shown_; // what the last frame decorated
};

} // namespace tessagrab
