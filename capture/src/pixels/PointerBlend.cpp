/*
 * Lays a premultiplied pointer image over an opaque picture: blendPointer clips the pointer to the
 * picture's area in root coordinates and passes each remaining pair of pixels to blendPixel.
 */
#include "pixels/PointerBlend.h"

#include <algorithm>
#include <cstddef>

namespace tessagrab {

std::uint32_t blendPixel(std::uint32_t below, std::uint32_t above)
{
    const std::uint32_t alpha = above >> 24;
    if (alpha == 0xff)
        return above;
    if (alpha == 0 && (above & 0xffffffu) == 0)
        return below | 0xff000000u;
    const std::uint32_t keep = 255 - alpha;
    std::uint32_t result = 0xff000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const std::uint32_t top = (above >> shift) & 0xff;
        const std::uint32_t bottom = (below >> shift) & 0xff;
        // The 127 rounds to nearest. With alpha 128, keep is 127, so top 100 over bottom 200 gives
        // 100 + (25400 + 127) / 255 = 200.
        const std::uint32_t channel = top + (bottom * keep + 127) / 255;
        // A colour larger than its alpha can push the sum past 255, which would spill into the
        // next channel.
        result |= std::min<std::uint32_t>(channel, 255) << shift;
    }
    return result;
}

void blendPointer(std::uint32_t* pixels, int strideBytes, const Rect& area, const PointerImage& pointer)
{
    const Rect placed{pointer.x, pointer.y, pointer.width, pointer.height};
    const Rect overlap = intersect(placed, area);
    if (overlap.isEmpty() || pointer.pixels == nullptr)
        return;
    for (std::int64_t y = overlap.y; y < overlap.bottom(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(pixels) +
                                                     (y - area.y) * strideBytes);
        const std::uint32_t* source = pointer.pixels + (y - pointer.y) * pointer.width;
        for (std::int64_t x = overlap.x; x < overlap.right(); ++x)
            row[x - area.x] = blendPixel(row[x - area.x], source[x - pointer.x]);
    }
}

} // namespace tessagrab
