#include "pixels/PointerBlend.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tessagrab;

namespace {

constexpr std::uint32_t grey = 0xff808080u;

// A 3 x 2 pointer: opaque red, half-transparent white, fully transparent;
// opaque blue, 25 % black, opaque green. Premultiplied, as XFixes sends it.
const std::vector<std::uint32_t> pointerPixels{
    0xffff0000u, 0x80808080u, 0x00000000u,
    0xff0000ffu, 0x40000000u, 0xff00ff00u,
};

struct Canvas {
    Rect area;  // the part of the screen the picture shows
    int stride;
    std::vector<std::uint32_t> pixels;

    Canvas(Rect area, int padPixels = 0)
        : area(area), stride(static_cast<int>(area.width + padPixels) * 4),
          pixels(static_cast<std::size_t>((area.width + padPixels) * area.height), grey) {}
    std::uint32_t at(std::int64_t x, std::int64_t y) const { return pixels[y * (stride / 4) + x]; }
};

TEST(BlendPixel, AppliesPremultipliedAlphaOverAnOpaquePixel)
{
    struct Case {
        std::uint32_t below, above, expected;
    };
    const Case cases[] = {
        {grey, 0xffff0000u, 0xffff0000u},             // opaque replaces
        {grey, 0x00000000u, grey},                    // transparent keeps
        {0xff000000u, 0x80808080u, 0xff808080u},      // half white over black
        {0xffffffffu, 0x80000000u, 0xff7f7f7fu},      // half black over white
        {0xff204060u, 0x40000000u, 0xff183048u},      // quarter black
        {0xffffffffu, 0x80ffffffu, 0xffffffffu},      // bad premultiplication saturates, never wraps
        {0x00204060u, 0x40000000u, 0xff183048u},      // an xRGB pad byte of 0 below: still opaque
        {0x00808080u, 0x00000000u, 0xff808080u},      // ... also where the pointer is transparent
    };
    for (const Case& c : cases)
        EXPECT_EQ(blendPixel(c.below, c.above), c.expected) << std::hex << c.below << " under " << c.above;
}

TEST(BlendPointer, PlacesThePointerByItsTopLeftCornerAndClipsAtTheEdges)
{
    struct Case {
        const char* name;
        Rect area;
        std::int64_t pointerX, pointerY;  // the pointer's top-left corner (position minus hotspot)
    };
    const Case cases[] = {
        {"inside", {0, 0, 10, 10}, 4, 5},
        {"off the area's origin", {100, 200, 10, 10}, 104, 205},
        {"over the left edge", {100, 200, 10, 10}, 98, 205},
        {"over the top edge", {100, 200, 10, 10}, 104, 199},
        {"over the right edge", {0, 0, 10, 10}, 8, 0},
        {"over the bottom edge", {0, 0, 10, 10}, 0, 9},
        {"wholly outside", {0, 0, 10, 10}, 10, 0},
        {"far outside", {0, 0, 10, 10}, -100000, 100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(c.area, 3);
        blendPointer(canvas.pixels.data(), canvas.stride, c.area,
                     {.x = c.pointerX, .y = c.pointerY, .width = 3, .height = 2, .pixels = pointerPixels.data()});
        for (std::int64_t y = 0; y < c.area.height; ++y)
            for (std::int64_t x = 0; x < c.area.width; ++x) {
                const std::int64_t px = c.area.x + x - c.pointerX, py = c.area.y + y - c.pointerY;
                const bool covered = px >= 0 && px < 3 && py >= 0 && py < 2;
                const std::uint32_t expected = covered ? blendPixel(grey, pointerPixels[py * 3 + px]) : grey;
                ASSERT_EQ(canvas.at(x, y), expected) << "at " << x << ", " << y;
            }
        for (std::int64_t y = 0; y < c.area.height; ++y)
            for (std::int64_t x = c.area.width; x < c.area.width + 3; ++x)
                ASSERT_EQ(canvas.at(x, y), grey) << "the row padding stays untouched";
    }
}

} // namespace
