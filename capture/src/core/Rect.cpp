/*
 * Cuts a requested region to its surface and narrows the result to the 16-bit fields of X image
 * requests. regionOnSurface moves the region into the surface's coordinates and leaves the cutting
 * to intersect; toXRect then converts a rectangle without altering its values, or throws. Both put
 * the rectangle into their failure messages through describe.
 */
#include "core/Rect.h"

#include "core/CaptureFailure.h"

#include <algorithm>
#include <limits>
#include <string>

namespace tessagrab {

namespace {

std::string describe(const Rect& rect)
{
    return "(" + std::to_string(rect.x) + ", " + std::to_string(rect.y) + ", " +
           std::to_string(rect.width) + " x " + std::to_string(rect.height) + ")";
}

template <typename Narrow>
bool fits(std::int64_t value)
{
    return value >= std::numeric_limits<Narrow>::min() && value <= std::numeric_limits<Narrow>::max();
}

} // namespace

Rect intersect(const Rect& a, const Rect& b)
{
    // With a = (0, 0, 100 x 50) and b = (80, 40, 100 x 50) the edges are 80, 40, 100 and 50, which
    // gives (80, 40, 20 x 10).
    const std::int64_t left = std::max(a.x, b.x);
    const std::int64_t top = std::max(a.y, b.y);
    const std::int64_t right = std::min(a.right(), b.right());
    const std::int64_t bottom = std::min(a.bottom(), b.bottom());
    // Rectangles that merely touch have right == left and count as not meeting; past this test
    // both sizes are positive.
    if (right <= left || bottom <= top)
        return {};
    return {left, top, right - left, bottom - top};
}

Rect regionOnSurface(const Rect& region, const Rect& surface, const char* surfaceName)
{
    // Tested before the cut, so that a region without size gets its own message instead of being
    // reported as off the surface.
    if (region.width <= 0 || region.height <= 0)
        throw CaptureFailure("the region " + describe(region) +
                             " has no size: its width and height must be positive");
    // A region (-10, 20, 50 x 30) on a surface at (100, 50) is placed at (90, 70) and, cut at the
    // left edge, becomes (100, 70, 40 x 30).
    const Rect placed{surface.x + region.x, surface.y + region.y, region.width, region.height};
    const Rect visible = intersect(placed, surface);
    if (visible.isEmpty())
        throw CaptureFailure("the region " + describe(region) + " lies wholly off " + surfaceName +
                             " (" + std::to_string(surface.width) + " x " +
                             std::to_string(surface.height) + ")");
    return visible;
}

// At x = 32000 a width of 768 passes, its last column being 32767, while 769 throws. A zero width
// or height has no last column or row, so that test is skipped for it.
XRect toXRect(const Rect& rect)
{
    // The last row and column must be addressable too: images are asked for in bands.
    if (!fits<std::int16_t>(rect.x) || !fits<std::int16_t>(rect.y) ||
        !fits<std::uint16_t>(rect.width) || !fits<std::uint16_t>(rect.height) ||
        (rect.width > 0 && !fits<std::int16_t>(rect.right() - 1)) ||
        (rect.height > 0 && !fits<std::int16_t>(rect.bottom() - 1)))
        throw CaptureFailure("the rectangle " + describe(rect) +
                             " is out of the range of X coordinates");
    return {static_cast<std::int16_t>(rect.x), static_cast<std::int16_t>(rect.y),
            static_cast<std::uint16_t>(rect.width), static_cast<std::uint16_t>(rect.height)};
}

} // namespace tessagrab
