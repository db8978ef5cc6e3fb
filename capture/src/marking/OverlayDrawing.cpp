#include "marking/OverlayDrawing.h"

#include "marking/AreaSelection.h"
#include "marking/OverlayWindow.h"

#include <algorithm>
#include <string>

namespace tessagrab {

namespace {

// The smallest rectangle holding both; an empty one adds nothing.
Rect united(const Rect& a, const Rect& b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    const std::int64_t left = std::min(a.x, b.x);
    const std::int64_t top = std::min(a.y, b.y);
    return {left, top, std::max(a.right(), b.right()) - left, std::max(a.bottom(), b.bottom()) - top};
}

} // namespace

void OverlayDrawing::show(const std::optional<Rect>& marked, bool exposed)
{
    const Rect now = decorated(marked);
    repaint(exposed ? overlay_.surface() : united(shown_, now), marked);
    shown_ = now;
}

Rect OverlayDrawing::labelBox(const Rect& marked) const
{
    // Below the rectangle's right end, or above it where the screen ends.
    const std::int64_t width =
        overlay_.characterWidth() * static_cast<std::int64_t>(AreaSelection::sizeText(marked).size()) + 4;
    const std::int64_t height = overlay_.textHeight() + 2;
    const std::int64_t left = std::max<std::int64_t>(0, marked.right() - width);
    std::int64_t top = marked.bottom() + 3;
    if (top + height > overlay_.surface().height)
        top = std::max<std::int64_t>(0, marked.y - height - 3);
    return {left, top, width, height};
}

Rect OverlayDrawing::decorated(const std::optional<Rect>& marked) const
{
    if (!marked)
        return {};
    const Rect outline{marked->x - 1, marked->y - 1, marked->width + 2, marked->height + 2};
    return intersect(overlay_.hasFont() ? united(outline, labelBox(*marked)) : outline, overlay_.surface());
}

void OverlayDrawing::repaint(const Rect& changed, const std::optional<Rect>& marked)
{
    const Rect area = intersect(changed, overlay_.surface());
    if (area.isEmpty())
        return;
    xcb_connection_t* c = overlay_.connection();
    const auto copy = [&](xcb_drawable_t from, xcb_drawable_t to, const Rect& r) {
        xcb_copy_area(c, from, to, overlay_.gc(), static_cast<std::int16_t>(r.x), static_cast<std::int16_t>(r.y),
                      static_cast<std::int16_t>(r.x), static_cast<std::int16_t>(r.y),
                      static_cast<std::uint16_t>(r.width), static_cast<std::uint16_t>(r.height));
    };
    copy(overlay_.dim(), overlay_.back(), area);
    if (marked) {
        const Rect bright = intersect(*marked, area);
        if (!bright.isEmpty())
            copy(overlay_.bright(), overlay_.back(), bright);
        const xcb_rectangle_t outline{static_cast<std::int16_t>(marked->x - 1), static_cast<std::int16_t>(marked->y - 1),
                                      static_cast<std::uint16_t>(marked->width + 1),
                                      static_cast<std::uint16_t>(marked->height + 1)};
        xcb_poly_rectangle(c, overlay_.back(), overlay_.gc(), 1, &outline);
        if (overlay_.hasFont()) {
            const std::string text = AreaSelection::sizeText(*marked);
            const Rect label = labelBox(*marked);
            xcb_image_text_8(c, static_cast<std::uint8_t>(text.size()), overlay_.back(), overlay_.gc(),
                             static_cast<std::int16_t>(label.x + 2),
                             static_cast<std::int16_t>(label.y + 1 + overlay_.textAscent()), text.c_str());
        }
    }
    copy(overlay_.back(), overlay_.window(), area);
}

} // namespace tessagrab
