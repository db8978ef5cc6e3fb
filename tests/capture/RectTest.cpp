/*
 * Table-driven checks of the way from a requested region to the X protocol. regionOnSurface takes
 * a region relative to a surface, cuts it to that surface and returns it in root coordinates;
 * toXRect then narrows a Rect to the 16-bit fields of an XRect. Both refuse bad input with a
 * CaptureFailure, and for regions the whole text of the message is compared.
 */
#include "core/CaptureFailure.h"
#include "core/Rect.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tessagrab;

namespace {

constexpr Rect surface{100, 50, 640, 480};  // a window at (100, 50) in root coordinates

// The region is moved by the surface's origin and cut at its edges: {-5, 0, 10, 10} would start at
// root x 95, loses the 5 columns left of 100 and comes out as {100, 50, 5, 10}.
TEST(RegionOnSurface, KeepsThePartThatLiesOnTheSurface)
{
    struct Case {
        const char* name;
        Rect region;    // relative to the surface
        Rect expected;  // in root coordinates
    };
    const Case cases[] = {
        {"inside", {10, 20, 30, 40}, {110, 70, 30, 40}},
        {"the whole surface", {0, 0, 640, 480}, surface},
        {"crossing the left edge", {-5, 0, 10, 10}, {100, 50, 5, 10}},
        {"crossing the top edge", {0, -9, 10, 10}, {100, 50, 10, 1}},
        {"crossing the right edge", {635, 0, 10, 10}, {735, 50, 5, 10}},
        {"crossing the bottom edge", {0, 479, 10, 10}, {100, 529, 10, 1}},
        {"over every edge", {-1000, -1000, 5000, 5000}, surface},
        {"one pixel in the far corner", {639, 479, 1, 1}, {739, 529, 1, 1}},
        {"the largest 32-bit size", {-1000, -1000, std::numeric_limits<std::int32_t>::max(),
                                     std::numeric_limits<std::int32_t>::max()},
         surface},
    };
    for (const Case& c : cases)
        EXPECT_EQ(regionOnSurface(c.region, surface, "the window"), c.expected) << c.name;
}

// Touching an edge is already off: x 640 is the first column past a width of 640, and x -10 with
// width 10 ends at column -1. The 32-bit extremes need wider sums, as 2147483647 + 2147483647 does
// not fit 32 bits.
TEST(RegionOnSurface, RejectsRegionsWithoutSizeOrWhollyOff)
{
    struct Case {
        Rect region;
        const char* message;
    };
    const Case cases[] = {
        {{0, 0, 0, 10}, "the region (0, 0, 0 x 10) has no size: its width and height must be positive"},
        {{0, 0, 10, -3}, "the region (0, 0, 10 x -3) has no size: its width and height must be positive"},
        {{640, 0, 10, 10}, "the region (640, 0, 10 x 10) lies wholly off the window (640 x 480)"},
        {{0, 480, 10, 10}, "the region (0, 480, 10 x 10) lies wholly off the window (640 x 480)"},
        {{-10, 0, 10, 10}, "the region (-10, 0, 10 x 10) lies wholly off the window (640 x 480)"},
        {{0, std::numeric_limits<std::int32_t>::max(), 10, std::numeric_limits<std::int32_t>::max()},
         "the region (0, 2147483647, 10 x 2147483647) lies wholly off the window (640 x 480)"},
        {{std::numeric_limits<std::int32_t>::min(), 0, std::numeric_limits<std::int32_t>::max(), 10},
         "the region (-2147483648, 0, 2147483647 x 10) lies wholly off the window (640 x 480)"},
    };
    for (const Case& c : cases) {
        try {
            regionOnSurface(c.region, surface, "the window");
            ADD_FAILURE() << "no failure for " << c.message;
        } catch (const CaptureFailure& failure) {
            EXPECT_STREQ(failure.what(), c.message);
        }
    }
}

TEST(ToXRect, NarrowsOnlyWhatFitsTheProtocol)
{
    const XRect x = toXRect({-32768, 32767, 65535, 1});
    EXPECT_EQ(x.x, -32768);
    EXPECT_EQ(x.y, 32767);
    EXPECT_EQ(x.width, 65535);
    EXPECT_EQ(x.height, 1);
    // The far edge is limited as well as the single fields: 32000 + 769 and 32767 + 2 both give
    // 32769 and are refused, though each number fits its own field.
    for (const Rect& tooLarge : {Rect{32768, 0, 1, 1}, Rect{0, -32769, 1, 1}, Rect{0, 0, 65536, 1},
                                 Rect{0, 0, 1, -1}, Rect{0, 32000, 1, 769}, Rect{32767, 0, 2, 1}})
        EXPECT_THROW(toXRect(tooLarge), CaptureFailure);
}

} // namespace
