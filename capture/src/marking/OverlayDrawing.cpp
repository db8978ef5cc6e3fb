/*
 * Composes each frame in the back buffer and copies the changed part to the window. show() works
 * out the area that this frame's outline, label and hint cover and joins it with the previous
 * frame's, kept in shown_, so that old decoration is erased. repaint() then layers dimmed screen,
 * bright part, outline and text in that order. The boxes used to find the area are the same ones
 * used to place the text, so the two must stay in step.
 */
#include "marking/OverlayDrawing.h"

#include "marking/AreaSelection.h"
#include "marking/OverlayWindow.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace tessagrab {

namespace {

// The smallest rectangle holding both; an empty one adds nothing.
Rect united(const Rect& a, const Rect& b)
{
    // Without these tests an empty rectangle at (0, 0) would stretch the result to the screen's
    // corner.
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    const std::int64_t left = std::min(a.x, b.x);
    const std::int64_t top = std::min(a.y, b.y);
    return {left, top, std::max(a.right(), b.right()) - left, std::max(a.bottom(), b.bottom()) - top};
}

} // namespace

// Keeps a reference to `overlay`, which must outlive this object. The text is drawn into the back
// buffer. The gap grows with the desktop's scale: 3 pixels at 96 dpi, 6 at 192.
OverlayDrawing::OverlayDrawing(const OverlayWindow& overlay, double dpi)
    : overlay_(overlay),
      text_(overlay.connection(), overlay.screen(), overlay.back(), static_cast<int>(overlay.surface().width),
            static_cast<int>(overlay.surface().height), dpi, textPoints),
      gap_(static_cast<int>(std::lround(3 * dpi / 96)))
{
}

void OverlayDrawing::show(const std::optional<Rect>& marked, bool hint, bool exposed)
{
    const Rect now = decorated(marked, hint);
    // shown_ still describes the previous frame here and may be replaced only after the repaint.
    repaint(exposed ? overlay_.surface() : united(shown_, now), marked, hint);
    shown_ = now;
}

Rect OverlayDrawing::labelBox(const Rect& marked) const
{
    const OverlayText::Box box = text_.measure(AreaSelection::labelText(marked));
    if (box.width == 0)
        return {};
    // Below the rectangle's right end, or above it where the screen ends.
    const Rect& surface = overlay_.surface();
    // Right-aligned with the rectangle but kept on the screen. For (500, 200, 300 x 300), a box of
    // 108 x 20 and a gap of 3, left is 800 - 108 = 692 and top is 503.
    const std::int64_t left = std::clamp<std::int64_t>(marked.right() - box.width, 0,
                                                       std::max<std::int64_t>(0, surface.width - box.width));
    std::int64_t top = marked.bottom() + gap_;
    // A rectangle from 800 down to the bottom of a 1080-pixel screen would put that label at 1083,
    // so it goes to 800 - 20 - 3 = 777. With no room above either, it stops at 0 and may cover the
    // marked part.
    if (top + box.height > surface.height)
        top = std::max<std::int64_t>(0, marked.y - box.height - gap_);
    return {left, top, box.width, box.height};
}

Rect OverlayDrawing::hintBox() const
{
    const OverlayText::Box box = text_.measure(hintText);
    if (box.width == 0)
        return {};
    // Centred, or starting at the left edge when the text is wider than the screen.
    return {std::max<std::int64_t>(0, (overlay_.surface().width - box.width) / 2), 8 * gap_, box.width, box.height};
}

Rect OverlayDrawing::decorated(const std::optional<Rect>& marked, bool hint) const
{
    Rect all = hint ? hintBox() : Rect{};
    // One pixel more on each side takes in the outline: (10, 10, 20 x 10) becomes (9, 9, 22 x 12).
    if (marked)
        all = united(all, united(Rect{marked->x - 1, marked->y - 1, marked->width + 2, marked->height + 2},
                                 labelBox(*marked)));
    return intersect(all, overlay_.surface());
}

void OverlayDrawing::repaint(const Rect& changed, const std::optional<Rect>& marked, bool hint)
{
    // Keeps the copies below within the drawables, on whose size their 16-bit casts rely.
    const Rect area = intersect(changed, overlay_.surface());
    if (area.isEmpty())
        return;
    xcb_connection_t* c = overlay_.connection();
    const auto copy = [&](xcb_drawable_t from, xcb_drawable_t to, const Rect& r) {
        xcb_copy_area(c, from, to, overlay_.gc(), static_cast<std::int16_t>(r.x), static_cast<std::int16_t>(r.y),
                      static_cast<std::int16_t>(r.x), static_cast<std::int16_t>(r.y),
                      static_cast<std::uint16_t>(r.width), static_cast<std::uint16_t>(r.height));
    };
    // Has to come first: it wipes the old outline and text from the area.
    copy(overlay_.dim(), overlay_.back(), area);
    if (marked) {
        const Rect bright = intersect(*marked, area);
        if (!bright.isEmpty())
            copy(overlay_.bright(), overlay_.back(), bright);
        // X draws a rectangle's far edges at x + width and y + height. For (10, 10, 20 x 10) the
        // outline starts at (9, 9) with 21 x 11, so its vertical lines fall on columns 9 and 30,
        // just outside the marked columns 10 to 29.
        const xcb_rectangle_t outline{static_cast<std::int16_t>(marked->x - 1), static_cast<std::int16_t>(marked->y - 1),
                                      static_cast<std::uint16_t>(marked->width + 1),
                                      static_cast<std::uint16_t>(marked->height + 1)};
        xcb_poly_rectangle(c, overlay_.back(), overlay_.gc(), 1, &outline);
    }
    // The text goes through cairo, which sends its own requests on the same
    // connection; they come after the copies above and are flushed before
    // the copy to the window below.
    if (text_.available()) {
        if (marked) {
            const Rect label = labelBox(*marked);
            text_.draw(AreaSelection::labelText(*marked), label.x, label.y);
        }
        if (hint) {
            const Rect box = hintBox();
            text_.draw(hintText, box.x, box.y);
        }
        text_.flush();
    }
    // The window receives only the composed frame, so the intermediate layers are not seen as
    // flicker.
    copy(overlay_.back(), overlay_.window(), area);
}

} // namespace tessagrab
