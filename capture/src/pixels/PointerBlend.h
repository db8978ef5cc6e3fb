#pragma once

#include "core/Rect.h"

#include <cstdint>

namespace tessagrab {

// The pointer's image as XFixes gives it: premultiplied 0xAARRGGBB, placed
// with its top-left corner at (x, y) in root coordinates (the pointer's
// position minus its hotspot).
struct PointerImage {
    std::int64_t x = 0;
    std::int64_t y = 0;
    int width = 0;
    int height = 0;
    const std::uint32_t* pixels = nullptr;  // width * height, tightly packed
};

// Draws `pointer` over the opaque picture `pixels`, which shows the part
// `area` (root coordinates) of the screen. The parts of the pointer outside
// `area` are left out; the picture stays opaque.
void blendPointer(std::uint32_t* pixels, int strideBytes, const Rect& area, const PointerImage& pointer);

// One premultiplied pixel over an opaque one ("over" operator).
std::uint32_t blendPixel(std::uint32_t below, std::uint32_t premultipliedAbove);

} // namespace tessagrab
