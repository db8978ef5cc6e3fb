#include "wayland/FrameOrientation.h"

#include <wayland-client-protocol.h>

namespace tessagrab {

FrameWalk walkFrame(int width, int height, std::ptrdiff_t stridePixels, std::int32_t transform, bool yInverted)
{
    // The buffer's point (bx, by), its rows as the output shows them, from
    // the seen (x, y): bx = ax + axX * x + axY * y, by = ay + ayX * x + ayY * y.
    // At 90 degrees the buffer's bottom row is the picture's left column.
    const std::ptrdiff_t lastX = width - 1, lastY = height - 1;
    std::ptrdiff_t ax = 0, axX = 1, axY = 0, ay = 0, ayX = 0, ayY = 1;
    switch (transform) {
    case WL_OUTPUT_TRANSFORM_90: axX = 0, axY = 1, ay = lastY, ayX = -1, ayY = 0; break;
    case WL_OUTPUT_TRANSFORM_180: ax = lastX, axX = -1, ay = lastY, ayY = -1; break;
    case WL_OUTPUT_TRANSFORM_270: ax = lastX, axX = 0, axY = -1, ayX = 1, ayY = 0; break;
    case WL_OUTPUT_TRANSFORM_FLIPPED: ax = lastX, axX = -1; break;
    case WL_OUTPUT_TRANSFORM_FLIPPED_90: axX = 0, axY = 1, ayX = 1, ayY = 0; break;
    case WL_OUTPUT_TRANSFORM_FLIPPED_180: ay = lastY, ayY = -1; break;
    case WL_OUTPUT_TRANSFORM_FLIPPED_270: ax = lastX, axX = 0, axY = -1, ay = lastY, ayX = -1, ayY = 0; break;
    default: break;
    }
    if (yInverted)
        ay = lastY - ay, ayX = -ayX, ayY = -ayY;
    return {ay * stridePixels + ax, ayX * stridePixels + axX, ayY * stridePixels + axY};
}

bool isQuarterTurn(std::int32_t transform)
{
    return transform == WL_OUTPUT_TRANSFORM_90 || transform == WL_OUTPUT_TRANSFORM_270
           || transform == WL_OUTPUT_TRANSFORM_FLIPPED_90 || transform == WL_OUTPUT_TRANSFORM_FLIPPED_270;
}

} // namespace tessagrab
