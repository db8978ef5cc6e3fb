// How a screen-copy frame's buffer turns into the picture the user sees,
// on a small buffer whose pixels name their place (row * 10 + column).
#include "wayland/FrameOrientation.h"

#include <gtest/gtest.h>
#include <wayland-client-protocol.h>

#include <vector>

using namespace tessagrab;

namespace {

using Rows = std::vector<std::vector<int>>;

// The buffer of 3 x 2 pixels, rows `stride` apart, read through its walk.
Rows seen(std::int32_t transform, bool yInverted, const Rows& buffer, int stride)
{
    std::vector<int> memory(static_cast<std::size_t>(stride) * buffer.size(), -1);
    for (std::size_t y = 0; y < buffer.size(); ++y)
        for (std::size_t x = 0; x < buffer[y].size(); ++x)
            memory[y * static_cast<std::size_t>(stride) + x] = buffer[y][x];
    const FrameWalk walk = walkFrame(3, 2, stride, transform, yInverted);
    const int width = isQuarterTurn(transform) ? 2 : 3, height = isQuarterTurn(transform) ? 3 : 2;
    Rows picture(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture[static_cast<std::size_t>(y)].push_back(
                memory.at(static_cast<std::size_t>(walk.origin + x * walk.stepX + y * walk.stepY)));
    return picture;
}

TEST(FrameOrientationTest, EachTransformShowsTheBufferAsTheOutputDoes)
{
    const Rows buffer{{0, 1, 2}, {10, 11, 12}};
    const struct {
        std::int32_t transform;
        Rows picture;
    } cases[] = {
        {WL_OUTPUT_TRANSFORM_NORMAL, {{0, 1, 2}, {10, 11, 12}}},
        // Turned clockwise: the bottom row is the left column.
        {WL_OUTPUT_TRANSFORM_90, {{10, 0}, {11, 1}, {12, 2}}},
        {WL_OUTPUT_TRANSFORM_180, {{12, 11, 10}, {2, 1, 0}}},
        {WL_OUTPUT_TRANSFORM_270, {{2, 12}, {1, 11}, {0, 10}}},
        {WL_OUTPUT_TRANSFORM_FLIPPED, {{2, 1, 0}, {12, 11, 10}}},
        {WL_OUTPUT_TRANSFORM_FLIPPED_90, {{0, 10}, {1, 11}, {2, 12}}},
        {WL_OUTPUT_TRANSFORM_FLIPPED_180, {{10, 11, 12}, {0, 1, 2}}},
        {WL_OUTPUT_TRANSFORM_FLIPPED_270, {{12, 2}, {11, 1}, {10, 0}}},
    };
    const Rows upsideDown{buffer[1], buffer[0]};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.transform);
        for (const int stride : {3, 5}) {
            EXPECT_EQ(seen(c.transform, false, buffer, stride), c.picture);
            // A y-inverted buffer holds the rows bottom up, before the transform.
            EXPECT_EQ(seen(c.transform, true, upsideDown, stride), c.picture);
        }
    }
}

} // namespace
