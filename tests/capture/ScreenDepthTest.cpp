#include "CaptureTestFixture.h"
#include "MarkingDriver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

using namespace tessagrab;
using namespace tessagrab::testing;

namespace {

// Colours that every depth shows exactly.
constexpr std::uint32_t red = 0xff0000, green = 0x00ff00, blue = 0x0000ff, white = 0xffffff;

// The pixel value of `rgb` in a 16-bit 5-6-5 visual.
std::uint32_t rgb565(std::uint32_t rgb)
{
    return ((rgb >> 19) & 0x1f) << 11 | ((rgb >> 10) & 0x3f) << 5 | ((rgb >> 3) & 0x1f);
}

TEST(ScreenDepth, SixteenBitScreensAreWidenedToOpaqueArgb)
{
    XvfbServer server({.width = 640, .height = 480, .depth = 16});  // several bands
    TestScreen screen(server.displayName());
    screen.paintRoot(rgb565(white));
    TestWindow a = screen.createWindow({10, 10, 50, 40}, rgb565(red));
    TestWindow b = screen.createWindow({100, 10, 50, 40}, rgb565(green));
    TestWindow c = screen.createWindow({200, 10, 50, 40}, rgb565(blue));

    auto component = createX11CaptureComponent(server.displayName().c_str());
    const Picture picture = component->CaptureDesktop().toPicture();
    ASSERT_EQ(picture.width(), 640);
    EXPECT_EQ(countColour(picture, opaque(red)), 50 * 40);
    EXPECT_EQ(countColour(picture, opaque(green)), 50 * 40);
    EXPECT_EQ(countColour(picture, opaque(blue)), 50 * 40);
    EXPECT_EQ(countColour(picture, opaque(white)), 640 * 480 - 3 * 50 * 40);

    WindowHandle id = b.get();
    EXPECT_EQ(countColour(component->CaptureWindow(id).toPicture(), opaque(green)), 50 * 40);
}

TEST(ScreenDepth, SixteenBitScreensCanBeMarked)
{
    XvfbServer server({.width = 320, .height = 240, .depth = 16});
    TestScreen screen(server.displayName());
    screen.paintRoot(rgb565(white));
    TestWindow window = screen.createWindow({40, 30, 100, 80}, rgb565(green));
    MarkingDriver driver(server.displayName());

    auto component = createX11CaptureComponent(server.displayName().c_str());
    auto marking = std::async(std::launch::async, [&] { return component->CaptureArea(); });
    driver.waitUntilGrabbed();
    driver.xdotool("mousemove 30 20 mousedown 1 mousemove 90 70 mouseup 1");
    ASSERT_EQ(marking.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const Picture picture = marking.get().toPicture();
    ASSERT_EQ(picture.width(), 60);
    ASSERT_EQ(picture.height(), 50);
    EXPECT_EQ(countColour(picture, opaque(green)), 50 * 40);
    EXPECT_EQ(countColour(picture, opaque(white)), 60 * 50 - 50 * 40);
}

TEST(ScreenDepth, OtherDepthsFailWithAClearMessage)
{
    // Xvfb offers 8 (colour map) and 30 (10 bits a channel); it has no 32-bit root.
    for (int depth : {8, 30}) {
        XvfbServer server({.width = 64, .height = 48, .depth = depth});
        auto component = createX11CaptureComponent(server.displayName().c_str());
        const std::string message = errorOf([&] { component->CaptureDesktop(); });
        EXPECT_EQ(message.rfind("CaptureDesktop: screens of depth " + std::to_string(depth) + " (", 0), 0u) << message;
        EXPECT_NE(message.find("are not supported; use depth 16, 24 or 32"), std::string::npos) << message;
        EXPECT_TRUE(component->CapturedPicture().isEmpty());
    }
}

} // namespace
