#pragma once

#include <cstdint>

namespace tessagrab {

// A rectangle in pixels. 64-bit so that sums of 32-bit region values
// cannot overflow on the way to clipping.
struct Rect {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;

    std::int64_t right() const { return x + width; }    // one past the last column
    std::int64_t bottom() const { return y + height; }  // one past the last row
    bool isEmpty() const { return width <= 0 || height <= 0; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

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
