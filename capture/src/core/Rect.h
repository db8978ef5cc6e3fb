#pragma once

#include <tessagrab/Rect.h>

#include <cstdint>

namespace tessagrab {

// The common part of both; empty (width and height 0) when they do not meet.
Rect intersect(const Rect& a, const Rect& b);

// The part of `region`, given relative to the top-left corner of `surface`,
// that lies on `surface`, in the coordinates `surface` is given in. Throws
// CaptureFailure when the region has no positive size or lies wholly off the
// surface; `surfaceName` ("the desktop", "the window") goes into the message.
Rect regionOnSurface(const Rect& region, const Rect& surface, const char* surfaceName);

// A rectangle in the sizes of the X protocol's image requests.
struct XRect {
    std::int16_t x;
    std::int16_t y;
    std::uint16_t width;
    std::uint16_t height;
};

// Narrows `rect` to X's 16-bit fields; throws CaptureFailure when it, or its
// last row or column, does not fit.
XRect toXRect(const Rect& rect);

} // namespace tessagrab
