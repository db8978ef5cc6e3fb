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

} // namespace tessagrab
