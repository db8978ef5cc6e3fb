#pragma once

#include <cstddef>
#include <cstdint>

namespace tessagrab {

// A screen-copy frame holds an output's pixels in the buffer's own
// orientation; the user sees them through the output's transform
// (wl_output's, the one that takes the buffer to the layout). The pixel
// seen at (x, y) lies at origin + x * stepX + y * stepY, counted in pixels
// from the buffer's start.
struct FrameWalk {
    std::ptrdiff_t origin = 0;
    std::ptrdiff_t stepX = 1;
    std::ptrdiff_t stepY = 0;
};

// For a buffer of `width` x `height` pixels with rows `stridePixels` apart;
// `yInverted`: it holds its rows bottom up (the frame's y-invert flag),
// which comes before the transform.
FrameWalk walkFrame(int width, int height, std::ptrdiff_t stridePixels, std::int32_t transform, bool yInverted);

// 90 or 270 degrees, flipped or not: width and height trade places.
bool isQuarterTurn(std::int32_t transform);

} // namespace tessagrab
