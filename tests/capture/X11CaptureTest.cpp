#include "CaptureTestFixture.h"
#include "CaptureFailure.h"

#include <xcb/xcb.h>

using namespace tessagrab;
using namespace tessagrab::testing;

namespace {

constexpr std::uint32_t red = 0xff0000, green = 0x00ff00, blue = 0x0000ff;

using DesktopCapture = CaptureTestFixture<false>;

// The desktop as ImageMagick reads it, as opaque 0xAARRGGBB pixels.
std::vector<std::uint32_t> importRoot(const std::string& display)
{
    const std::string rgb = runCommand("import -display " + display + " -window root -depth 8 rgb:-");
    std::vector<std::uint32_t> pixels(rgb.size() / 3);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const auto byte = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(rgb[3 * i + k])); };
        pixels[i] = 0xff000000u | byte(0) << 16 | byte(1) << 8 | byte(2);
    }
    return pixels;
}

TEST_F(DesktopCapture, TakesTheWholeScreenPixelForPixelAsImportDoes)
{
    TestWindow a = screen().createWindow({100, 50, 200, 150}, red);
    TestWindow b = screen().createWindow({1000, 700, 100, 100}, green);  // partly off the screen

    const Picture picture = capture(component().CaptureDesktop());
    ASSERT_EQ(picture.width(), 1024);
    ASSERT_EQ(picture.height(), 768);
    EXPECT_EQ(picture.pixel(100, 50), opaque(red));
    EXPECT_EQ(picture.pixel(299, 199), opaque(red));
    EXPECT_EQ(picture.pixel(300, 199), opaque(background));
    EXPECT_EQ(picture.pixel(1023, 767), opaque(green));

    const std::vector<std::uint32_t> oracle = importRoot(server().displayName());
    ASSERT_EQ(oracle.size(), std::size_t{1024} * 768);
    std::int64_t different = 0;
    for (int y = 0; y < 768; ++y)
        for (int x = 0; x < 1024; ++x)
            different += picture.pixel(x, y) != oracle[static_cast<std::size_t>(y) * 1024 + x];
    EXPECT_EQ(different, 0);
    EXPECT_TRUE(component().CapturedPicture().toPicture() == picture);
}

TEST_F(DesktopCapture, RegionTakesThePartOnTheDesktop)
{
    TestWindow marker = screen().createWindow({500, 200, 10, 10}, red);
    struct Case {
        const char* name;
        int left, top, width, height;
        Rect expected;  // on the screen
    };
    const Case cases[] = {
        {"inside", 495, 195, 300, 300, {495, 195, 300, 300}},
        {"crossing the left edge", -50, 100, 100, 40, {0, 100, 50, 40}},
        {"crossing the top edge", 30, -10, 20, 30, {30, 0, 20, 20}},
        {"crossing the right edge", 1000, 10, 100, 5, {1000, 10, 24, 5}},
        {"crossing the bottom edge", 10, 760, 5, 100, {10, 760, 5, 8}},
        {"larger than the desktop", -10, -10, 5000, 5000, {0, 0, 1024, 768}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setRegion(c.left, c.top, c.width, c.height);
        const Picture picture = capture(component().CaptureDesktop());
        ASSERT_EQ(picture.width(), c.expected.width);
        ASSERT_EQ(picture.height(), c.expected.height);
        const Rect marked = intersect({500, 200, 10, 10}, c.expected);
        const Rect expectedMark = marked.isEmpty()
                                      ? Rect{}
                                      : Rect{marked.x - c.expected.x, marked.y - c.expected.y, marked.width, marked.height};
        EXPECT_EQ(areaNotOfColour(picture, opaque(background)), expectedMark);
    }
}

TEST_F(DesktopCapture, RegionWithoutSizeOrOffTheDesktopFailsAndTheComponentGoesOn)
{
    struct Case {
        int left, top, width, height;
        const char* message;
    };
    const Case cases[] = {
        {0, 0, 0, 10, "CaptureDesktop: the region (0, 0, 0 x 10) has no size: its width and height must be positive"},
        {0, 0, 10, -1, "CaptureDesktop: the region (0, 0, 10 x -1) has no size: its width and height must be positive"},
        {1024, 0, 10, 10, "CaptureDesktop: the region (1024, 0, 10 x 10) lies wholly off the desktop (1024 x 768)"},
        {-10, 0, 10, 10, "CaptureDesktop: the region (-10, 0, 10 x 10) lies wholly off the desktop (1024 x 768)"},
        {0, 2147483647, 2147483647, 2147483647,
         "CaptureDesktop: the region (0, 2147483647, 2147483647 x 2147483647) lies wholly off the desktop (1024 x 768)"},
    };
    const Picture before = capture(component().CaptureDesktop());
    for (const Case& c : cases) {
        setRegion(c.left, c.top, c.width, c.height);
        EXPECT_EQ(errorOf([&] { component().CaptureDesktop(); }), c.message);
        EXPECT_TRUE(component().CapturedPicture().toPicture() == before) << "a failed capture keeps the last picture";
    }
    component().UseRegion(Variant::boolean(false));
    EXPECT_EQ(capture(component().CaptureDesktop()).width(), 1024);
}

TEST_F(DesktopCapture, WindowByIdTakesWhatIsVisibleOfIt)
{
    TestWindow top = screen().createWindow({100, 100, 200, 150}, red);
    TestWindow child = screen().createWindow({10, 20, 50, 30}, blue, top.get());
    TestWindow offScreen = screen().createWindow({-40, 700, 100, 100}, green);
    TestWindow over = screen().createWindow({250, 200, 100, 100}, green);  // covers a corner of `top`

    WindowHandle id = top.get();
    Picture picture = capture(component().CaptureWindow(id));
    ASSERT_EQ(picture.width(), 200);
    ASSERT_EQ(picture.height(), 150);
    EXPECT_EQ(id, top.get()) << "the id is not written back";
    EXPECT_EQ(picture.pixel(0, 0), opaque(red));
    EXPECT_EQ(picture.pixel(10, 20), opaque(blue));
    EXPECT_EQ(picture.pixel(59, 49), opaque(blue));
    EXPECT_EQ(picture.pixel(60, 50), opaque(red));
    EXPECT_EQ(picture.pixel(150, 100), opaque(green)) << "taken from the screen, covering windows included";

    WindowHandle childId = child.get();
    picture = capture(component().CaptureWindow(childId));
    EXPECT_EQ(picture.width(), 50);
    EXPECT_EQ(picture.height(), 30);
    EXPECT_EQ(countColour(picture, opaque(blue)), 50 * 30);

    WindowHandle offId = offScreen.get();
    picture = capture(component().CaptureWindow(offId));
    EXPECT_EQ(picture.width(), 60);
    EXPECT_EQ(picture.height(), 68);
}

TEST_F(DesktopCapture, RegionOfAWindowIsFromItsCorner)
{
    TestWindow top = screen().createWindow({100, 100, 200, 150}, red);
    TestWindow child = screen().createWindow({10, 20, 50, 30}, blue, top.get());
    WindowHandle id = top.get();

    setRegion(5, 15, 20, 20);
    Picture picture = capture(component().CaptureWindow(id));
    ASSERT_EQ(picture.width(), 20);
    ASSERT_EQ(picture.height(), 20);
    EXPECT_EQ(picture.pixel(4, 4), opaque(red));
    EXPECT_EQ(picture.pixel(5, 5), opaque(blue));

    setRegion(190, 140, 100, 100);  // past the window's corner: only the window's part
    picture = capture(component().CaptureWindow(id));
    EXPECT_EQ(picture.width(), 10);
    EXPECT_EQ(picture.height(), 10);
    EXPECT_EQ(countColour(picture, opaque(red)), 100);

    setRegion(200, 0, 10, 10);
    EXPECT_EQ(errorOf([&] { component().CaptureWindow(id); }),
              "CaptureWindow: the region (200, 0, 10 x 10) lies wholly off the window (200 x 150)");
}

TEST_F(DesktopCapture, WindowIdsThatCannotBeCapturedFailClearly)
{
    TestWindow unmapped = screen().createWindow({10, 10, 50, 50}, red, 0, false);
    TestWindow parent = screen().createWindow({100, 10, 50, 50}, red, 0, false);
    TestWindow childOfUnmapped = screen().createWindow({0, 0, 10, 10}, blue, parent.get(), false);
    xcb_map_window(screen().get(), childOfUnmapped.get());
    TestWindow destroyed = screen().createWindow({200, 10, 50, 50}, red);
    const xcb_window_t gone = destroyed.get();
    destroyed.reset();
    screen().sync();

    struct Case {
        WindowHandle id;
        std::string message;
    };
    const Case cases[] = {
        {0, "CaptureWindow: 0 is not a window id"},
        {gone, "CaptureWindow: there is no window " + windowIdText(gone)},
        {0x7ffffff0, "CaptureWindow: there is no window 0x7ffffff0"},
        {unmapped.get(), "CaptureWindow: the window " + windowIdText(unmapped.get()) +
                             " is not viewable (it or one of its parents is unmapped)"},
        {childOfUnmapped.get(), "CaptureWindow: the window " + windowIdText(childOfUnmapped.get()) +
                                    " is not viewable (it or one of its parents is unmapped)"},
    };
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            WindowHandle id = c.id;
            EXPECT_EQ(errorOf([&] { component().CaptureWindow(id); }), c.message);
        }
        EXPECT_EQ(capture(component().CaptureDesktop()).width(), 1024) << "still usable";
    }
}

} // namespace
