/*
 * Runs the capture component against Xvfb servers of several depths and checks that colours come
 * back as the same opaque ARGB values whatever the server's pixel layout. Each Depth carries a
 * function that packs an RGB colour into its layout: the tests paint with the packed value and
 * compare with the plain one, so the capture has to undo the packing. A depth with a palette
 * stands apart and has to fail with a message.
 */
#include "CaptureTestFixture.h"
#include "MarkingDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>

using namespace tessagrab;
using namespace tessagrab::testing;
using namespace std::chrono_literals;

namespace {

// Colours that every depth shows exactly.
constexpr std::uint32_t red = 0xff0000, green = 0x00ff00, blue = 0x0000ff, white = 0xffffff;

// A screen depth and the pixel value of 0xRRGGBB in its visual (Xvfb's
// visuals: 5-5-5, 5-6-5, 8-8-8, 10-10-10).
struct Depth {
    int depth;
    std::uint32_t (*pixel)(std::uint32_t rgb);
};

// Takes the 8-bit channel at shift and scales it to the given number of bits. Narrowing drops the
// low bits. Widening repeats the top bits at the bottom, so that full intensity stays full: 0xff
// at 10 bits is 0x3fc | 0x3 = 0x3ff.
std::uint32_t channel(std::uint32_t rgb, int shift, int bits)
{
    const std::uint32_t value = (rgb >> shift) & 0xff;
    return bits <= 8 ? value >> (8 - bits) : (value << (bits - 8)) | (value >> (16 - bits));
}

const Depth depths[] = {
    {15, [](std::uint32_t rgb) { return channel(rgb, 16, 5) << 10 | channel(rgb, 8, 5) << 5 | channel(rgb, 0, 5); }},
    {16, [](std::uint32_t rgb) { return channel(rgb, 16, 5) << 11 | channel(rgb, 8, 6) << 5 | channel(rgb, 0, 5); }},
    {24, [](std::uint32_t rgb) { return rgb; }},
    {30, [](std::uint32_t rgb) { return channel(rgb, 16, 10) << 20 | channel(rgb, 8, 10) << 10 | channel(rgb, 0, 10); }},
};

// GoogleTest finds this through argument-dependent lookup and names a failing parameter by it
// instead of dumping the bytes of the struct.
void PrintTo(const Depth& depth, std::ostream* out)
{
    *out << "depth " << depth.depth;
}

class ScreenDepth : public ::testing::TestWithParam<Depth> {};

TEST_P(ScreenDepth, CapturesGiveOpaqueArgb)
{
    const Depth depth = GetParam();
    XvfbServer server({.width = 640, .height = 480, .depth = depth.depth});  // several bands
    TestScreen screen(server.displayName());
    screen.paintRoot(depth.pixel(white));
    // The three windows do not overlap, so each colour's count below is exactly a window's area
    // and white is the rest of the root.
    TestWindow a = screen.createWindow({10, 10, 50, 40}, depth.pixel(red));
    TestWindow b = screen.createWindow({100, 10, 50, 40}, depth.pixel(green));
    TestWindow c = screen.createWindow({201, 11, 51, 41}, depth.pixel(blue));

    auto component = createX11CaptureComponent(server.displayName().c_str());
    const Picture picture = component->CaptureDesktop().toPicture();
    ASSERT_EQ(picture.width(), 640);
    // xRGB as the server wrote it; the other depths converted.
    EXPECT_EQ(picture.format(), depth.depth == 24 ? PixelFormat::XRGB32 : PixelFormat::ARGB32);
    EXPECT_EQ(countColour(picture, opaque(red)), 50 * 40);
    EXPECT_EQ(countColour(picture, opaque(green)), 50 * 40);
    EXPECT_EQ(countColour(picture, opaque(blue)), 51 * 41);
    EXPECT_EQ(countColour(picture, opaque(white)), 640 * 480 - 2 * 50 * 40 - 51 * 41);

    WindowHandle id = b.get();
    EXPECT_EQ(countColour(component->CaptureWindow(id).toPicture(), opaque(green)), 50 * 40);

    // An odd region: rows of an odd number of narrow pixels.
    component->RegionLeft(Variant::int16(199));
    component->RegionTop(Variant::int16(9));
    component->RegionWidth(Variant::int16(3));
    component->RegionHeight(Variant::int16(5));
    component->UseRegion(Variant::boolean(true));
    // The region spans x 199 to 201 and y 9 to 13, and the blue window starts at (201, 11).
    // Picture pixel (2, 2) is therefore its corner, while column 1 still shows the root.
    const Picture corner = component->CaptureDesktop().toPicture();
    EXPECT_EQ(corner.pixel(0, 0), opaque(white));
    EXPECT_EQ(corner.pixel(2, 2), opaque(blue));
    EXPECT_EQ(corner.pixel(1, 4), opaque(white));
}

TEST_P(ScreenDepth, AnAreaIsMarkedOnTheFrozenScreen)
{
    const Depth depth = GetParam();
    XvfbServer server({.width = 320, .height = 240, .depth = depth.depth});
    TestScreen screen(server.displayName());
    screen.paintRoot(depth.pixel(white));
    TestWindow a = screen.createWindow({40, 30, 100, 80}, depth.pixel(red));
    MarkingDriver driver(server.displayName());

    auto component = createX11CaptureComponent(server.displayName().c_str());
    // CaptureArea returns only when the marking is over, so it runs on another thread while this
    // one plays the user.
    auto marking = std::async(std::launch::async, [&] { return component->CaptureArea(); });
    driver.waitUntilGrabbed();
    // Dragging from (30, 20) to (90, 70) marks 60 x 50 pixels. The red window starts at (40, 30),
    // which is picture pixel (10, 10), and 50 x 40 of it lie inside the marked area.
    driver.xdotool("mousemove 30 20 mousedown 1 mousemove 60 50 mousemove 90 70 mouseup 1");
    ASSERT_EQ(marking.wait_for(10s), std::future_status::ready);
    const Picture marked = marking.get().toPicture();
    ASSERT_EQ(marked.width(), 60);
    ASSERT_EQ(marked.height(), 50);
    EXPECT_EQ(marked.pixel(0, 0), opaque(white));
    EXPECT_EQ(marked.pixel(10, 10), opaque(red));
    EXPECT_EQ(countColour(marked, opaque(red)), 50 * 40);
    EXPECT_EQ(driver.mappedTopLevels(), 1) << "the overlay is gone";
}

INSTANTIATE_TEST_SUITE_P(Depths, ScreenDepth, ::testing::ValuesIn(depths),
                         [](const auto& info) { return "Depth" + std::to_string(info.param.depth); });

TEST(ScreenDepthWithPalette, FailsWithAClearMessage)
{
    // Xvfb's depth 8 has a colour map, which pictures do not carry.
    XvfbServer server({.width = 64, .height = 48, .depth = 8});
    auto component = createX11CaptureComponent(server.displayName().c_str());
    const std::string message = errorOf([&] { component->CaptureDesktop(); });
    // rfind from position 0 can match only at the start, so this checks a prefix and leaves the
    // text after the bracket open.
    EXPECT_EQ(message.rfind("CaptureDesktop: screens of depth 8 (", 0), 0u) << message;
    EXPECT_NE(message.find("are not supported"), std::string::npos) << message;
    EXPECT_TRUE(component->CapturedPicture().isEmpty());
}

} // namespace
