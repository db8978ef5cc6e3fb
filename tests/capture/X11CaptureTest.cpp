/*
 * Exercises the X11 capture component against an X server by painting windows in solid colours,
 * capturing them and checking sizes, single pixels and colour counts. Most tests arrange the
 * server through screen(), capture through component(), and read the result as a Picture; a few
 * build a connection, pool, grabber or component of their own to reach what the public calls hide.
 * Changes to the server must be synced before a capture asks about them, because the two sides
 * talk over different connections. The shared-memory tests read this process's entries under
 * /proc, so the fixture's component has to be destroyed before they count anything.
 */
#include "CaptureTestFixture.h"
#include "core/CaptureFailure.h"
#include "X11Component.h"
#include "x11/ScreenGrabber.h"
#include "x11/ShmSegment.h"
#include "x11/ShmSegmentPool.h"
#include "x11/XcbAtoms.h"
#include "x11/XcbConnection.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

using namespace tessagrab;
using namespace tessagrab::testing;
using namespace std::chrono_literals;

namespace {

// These are 0xRRGGBB with an empty top byte, as X takes them for a window's background. Picture
// pixels are compared after opaque(), which fills the alpha byte.
constexpr std::uint32_t red = 0xff0000, green = 0x00ff00, blue = 0x0000ff;

using DesktopCapture = CaptureTestFixture<false>;

// The desktop as ImageMagick reads it, as opaque 0xAARRGGBB pixels.
std::vector<std::uint32_t> importRoot(const std::string& display)
{
    // The output is bare RGB bytes, row by row with no header, so three bytes make a pixel. If the
    // command fails, the vector comes out with the wrong size, which the caller asserts on before
    // it indexes.
    const std::string rgb = runCommand("import -display " + display + " -window root -depth 8 rgb:-");
    std::vector<std::uint32_t> pixels(rgb.size() / 3);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // The step through unsigned char matters where char is signed: a byte 0xff would otherwise
        // widen to 0xffffffff and flood the higher channels when shifted and combined.
        const auto byte = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(rgb[3 * i + k])); };
        pixels[i] = 0xff000000u | byte(0) << 16 | byte(1) << 8 | byte(2);
    }
    return pixels;
}

// Two checks back each other up: hand-computed pixels at the windows' corners catch a shift by
// one, and a full comparison with an independent program catches everything else.
TEST_F(DesktopCapture, TakesTheWholeScreenPixelForPixelAsImportDoes)
{
    // Covers columns 100 to 299 and rows 50 to 199, so (299, 199) below is its last pixel and
    // (300, 199) is already background.
    TestWindow a = screen().createWindow({100, 50, 200, 150}, red);
    TestWindow b = screen().createWindow({1000, 700, 100, 100}, green);  // partly off the screen

    const Picture picture = capture(component().CaptureDesktop());
    ASSERT_EQ(picture.width(), 1024);
    ASSERT_EQ(picture.height(), 768);
    // Taken as the server wrote it: xRGB, nothing set in the pad byte.
    EXPECT_EQ(picture.format(), PixelFormat::XRGB32);
    EXPECT_EQ(picture.pixel(100, 50), opaque(red));
    EXPECT_EQ(picture.pixel(299, 199), opaque(red));
    EXPECT_EQ(picture.pixel(300, 199), opaque(background));
    EXPECT_EQ(picture.pixel(1023, 767), opaque(green));

    const std::vector<std::uint32_t> oracle = importRoot(server().displayName());
    // An assertion and not an expectation, because the loop below indexes up to 1024 * 768 - 1
    // without checking.
    ASSERT_EQ(oracle.size(), std::size_t{1024} * 768);
    // Differences are summed and checked once, so a bad capture gives one number instead of up to
    // 786432 failure messages.
    std::int64_t different = 0;
    for (int y = 0; y < 768; ++y)
        for (int x = 0; x < 1024; ++x)
            different += picture.pixel(x, y) != oracle[static_cast<std::size_t>(y) * 1024 + x];
    EXPECT_EQ(different, 0);
    EXPECT_TRUE(component().CapturedPicture().toPicture() == picture);
}

// The requested region is clipped to the desktop. For a left of -50 and a width of 100, columns
// -50 to -1 drop out and a picture 50 wide starting at column 0 remains.
TEST_F(DesktopCapture, RegionTakesThePartOnTheDesktop)
{
    // A small mark on a plain background gives away the picture's origin: the size alone would
    // still be right if the capture were taken from the wrong place.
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
        // For the case "inside" the mark lies wholly within the region, and moving it by the
        // region's corner gives (500 - 495, 200 - 195) = (5, 5), still 10 x 10. In the four edge
        // cases the mark is outside and the picture must be plain background.
        const Rect marked = intersect({500, 200, 10, 10}, c.expected);
        // An empty intersection is replaced by the default Rect so that it compares equal to what
        // areaNotOfColour gives for a picture with no other colour, whatever position the empty
        // intersection carries.
        const Rect expectedMark = marked.isEmpty()
                                      ? Rect{}
                                      : Rect{marked.x - c.expected.x, marked.y - c.expected.y, marked.width, marked.height};
        EXPECT_EQ(areaNotOfColour(picture, opaque(background)), expectedMark);
    }
}

// A size that is not positive and a region that misses the desktop are different errors with
// different texts, and neither may disturb the last picture or later captures.
TEST_F(DesktopCapture, RegionWithoutSizeOrOffTheDesktopFailsAndTheComponentGoesOn)
{
    struct Case {
        int left, top, width, height;
        const char* message;
    };
    // The off-desktop cases sit right at the edges: 1024 is the first column past the last one,
    // and a left of -10 with a width of 10 ends at column -1. In the last case top + height does
    // not fit in 32 bits, so a plain int sum would overflow.
    const Case cases[] = {
        {0, 0, 0, 10, "CaptureDesktop: the region (0, 0, 0 x 10) has no size: its width and height must be positive"},
        {0, 0, 10, -1, "CaptureDesktop: the region (0, 0, 10 x -1) has no size: its width and height must be positive"},
        {1024, 0, 10, 10, "CaptureDesktop: the region (1024, 0, 10 x 10) lies wholly off the desktop (1024 x 768)"},
        {-10, 0, 10, 10, "CaptureDesktop: the region (-10, 0, 10 x 10) lies wholly off the desktop (1024 x 768)"},
        {0, 2147483647, 2147483647, 2147483647,
         "CaptureDesktop: the region (0, 2147483647, 2147483647 x 2147483647) lies wholly off the desktop (1024 x 768)"},
    };
    // Held for the whole loop, so that it can be compared with CapturedPicture after each refusal.
    const Picture before = capture(component().CaptureDesktop());
    for (const Case& c : cases) {
        setRegion(c.left, c.top, c.width, c.height);
        EXPECT_EQ(errorOf([&] { component().CaptureDesktop(); }), c.message);
        EXPECT_TRUE(component().CapturedPicture().toPicture() == before) << "a failed capture keeps the last picture";
    }
    // The last refused region is still set; switching it off is what brings the full width back.
    component().UseRegion(Variant::boolean(false));
    EXPECT_EQ(capture(component().CaptureDesktop()).width(), 1024);
}

TEST_F(DesktopCapture, TheLatestPictureKeepsItsPixelsThroughFailedCapturesWhenNothingElseHoldsIt)
{
    // Fetches the picture anew each time and lets it go at the end of the expression, so the test
    // never holds a reference that would itself protect the memory.
    const auto latest = [&] { return component().CapturedPicture().toPicture(); };
    component().CaptureDesktop();  // let go at once
    // Kept for comparing addresses, not for reading through: the component may reuse this memory
    // for its next capture.
    const std::uint32_t* memory = latest().pixels();
    // The screen is changed after the first capture, so a failed capture that had already written
    // into the old memory would show up as red in the background count below.
    TestWindow window = screen().createWindow({0, 0, 1024, 768}, red);

    setRegion(0, 0, 0, 10);
    EXPECT_NE(errorOf([&] { component().CaptureDesktop(); }), "");
    EXPECT_EQ(countColour(latest(), opaque(background)), 1024 * 768);

    component().UseRegion(Variant::boolean(false));
    component().CaptureDesktop();
    EXPECT_EQ(latest().pixels(), memory) << "the next one went into its memory";
    EXPECT_EQ(countColour(latest(), opaque(red)), 1024 * 768);
}

// Works below the component, which would clip the rectangle first, to have the server itself
// refuse an image. The memory offered for reuse must then stay with its picture.
TEST_F(DesktopCapture, AnImageTheServerRefusesLeavesThePictureWhoseMemoryItWasToGoInto)
{
    // Declared first because the pool and the grabber are built on it; locals are destroyed in
    // reverse order, so the connection goes last.
    const XcbConnection connection(server().displayName().c_str(), {.pictures = true});
    ShmSegmentPool pool(connection);
    ScreenGrabber grabber(connection, pool);
    TestWindow window = screen().createWindow({0, 0, 100, 100}, red);
    // Taken before the pool's first spare: its segment has just its size.
    Picture picture = grabber.take(grabber.request({0, 0, 100, 100}, false));
    const std::uint32_t* memory = picture.pixels();

    // Columns 1000 to 1099 reach past column 1023, and X refuses to read outside the root window.
    // The picture is offered as the target, but its memory may be taken over only once an image
    // has arrived.
    EXPECT_THROW(grabber.take(grabber.request({1000, 0, 100, 100}, false, &picture)), CaptureFailure)
        << "past the screen's edge";
    EXPECT_EQ(picture.pixels(), memory);
    EXPECT_EQ(countColour(picture, opaque(red)), 100 * 100);

    // This request succeeds, so the memory moves to the new picture and the old one becomes null.
    // Columns 50 to 149 are read while the red window ends at column 99, which leaves 50 red
    // columns of 100 rows.
    const Picture again = grabber.take(grabber.request({50, 0, 100, 100}, false, &picture));
    EXPECT_TRUE(picture.isNull());
    EXPECT_EQ(again.pixels(), memory);
    EXPECT_EQ(countColour(again, opaque(red)), 50 * 100);
}

// A window is captured as the part of the screen it occupies: its children and whatever covers it
// are in the picture, and what hangs off the screen is cut away.
TEST_F(DesktopCapture, WindowByIdTakesWhatIsVisibleOfIt)
{
    TestWindow top = screen().createWindow({100, 100, 200, 150}, red);
    // In the picture of its parent the child covers columns 10 to 59 and rows 20 to 49, so (59,
    // 49) is its last pixel and (60, 50) is the parent's again.
    TestWindow child = screen().createWindow({10, 20, 50, 30}, blue, top.get());
    // Columns -40 to 59 leave 60 on the screen, and rows 700 to 799 leave 68 above the bottom edge
    // at 768.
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
    // The covering window starts at (250, 200) on the screen, which is (150, 100) counted from the
    // captured window's corner at (100, 100).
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

// With a window capture the region is measured from the window's own corner and clipped to the
// window, not to the desktop.
TEST_F(DesktopCapture, RegionOfAWindowIsFromItsCorner)
{
    TestWindow top = screen().createWindow({100, 100, 200, 150}, red);
    TestWindow child = screen().createWindow({10, 20, 50, 30}, blue, top.get());
    WindowHandle id = top.get();

    // The child starts at (10, 20) in the window. Taking away the region's corner (5, 15) puts its
    // first pixel at (5, 5), with red just before it at (4, 4).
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

    // Columns run from 0 to 199, so a left of 200 is the first that misses the window altogether,
    // though the desktop continues there.
    setRegion(200, 0, 10, 10);
    EXPECT_EQ(errorOf([&] { component().CaptureWindow(id); }),
              "CaptureWindow: the region (200, 0, 10 x 10) lies wholly off the window (200 x 150)");
}

// Covers the ways an id can be unusable: zero, destroyed, not in existence, unmapped, and mapped
// under an unmapped parent.
TEST_F(DesktopCapture, WindowIdsThatCannotBeCapturedFailClearly)
{
    TestWindow unmapped = screen().createWindow({10, 10, 50, 50}, red, 0, false);
    TestWindow parent = screen().createWindow({100, 10, 50, 50}, red, 0, false);
    TestWindow childOfUnmapped = screen().createWindow({0, 0, 10, 10}, blue, parent.get(), false);
    // Mapping a child whose parent is unmapped succeeds but does not make it viewable. It must
    // therefore fail like the unmapped window, even though its own map request was carried out.
    xcb_map_window(screen().get(), childOfUnmapped.get());
    TestWindow destroyed = screen().createWindow({200, 10, 50, 50}, red);
    // The id is copied first, because reset() destroys the window and gives up the handle.
    const xcb_window_t gone = destroyed.get();
    destroyed.reset();
    // The component asks over its own connection, and the server keeps no order between
    // connections. Without the sync it might still find the destroyed window.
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
    // The second round shows that an error left over from one capture is not reported by a later
    // one; the desktop capture after each round shows the connection still works.
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            WindowHandle id = c.id;
            EXPECT_EQ(errorOf([&] { component().CaptureWindow(id); }), c.message);
        }
        EXPECT_EQ(capture(component().CaptureDesktop()).width(), 1024) << "still usable";
    }
}

// With no window manager properties on the root, the active window is derived from the input
// focus.
TEST_F(DesktopCapture, ActiveWindowWithoutAManagerIsTheFocusTopLevel)
{
    TestWindow other = screen().createWindow({600, 100, 80, 80}, green);
    // The last argument is the border width. X draws the border outside the 200 x 150 area, so the
    // outer size is 200 + 2 * 3 = 206 by 150 + 2 * 3 = 156, and the window's own pixels start at
    // (3, 3).
    TestWindow window = screen().createWindow({100, 100, 200, 150}, red, 0, true, 3);
    TestWindow child = screen().createWindow({10, 10, 20, 20}, blue, window.get());

    screen().focus(child.get());  // the focus on a child: its top-level counts
    Picture picture = capture(component().CaptureActiveWindow());
    EXPECT_EQ(picture.width(), 206) << "with its border, as the user sees it";
    EXPECT_EQ(picture.height(), 156);
    EXPECT_EQ(picture.pixel(0, 0), opaque(0x000000));
    EXPECT_EQ(picture.pixel(3, 3), opaque(red));
    EXPECT_EQ(picture.pixel(13, 13), opaque(blue));

    // Without the border the picture starts at the window's own origin, where (0, 0) is red
    // instead of the black border.
    component().ClientAreaOnly(Variant::boolean(true));
    picture = capture(component().CaptureActiveWindow());
    EXPECT_EQ(picture.width(), 200);
    EXPECT_EQ(picture.height(), 150);
    EXPECT_EQ(picture.pixel(0, 0), opaque(red));

    // The child starts at (10, 10) in the client area, so within this region its first pixel is
    // (10 - 5, 10 - 6) = (5, 4).
    setRegion(5, 6, 10, 10);
    picture = capture(component().CaptureActiveWindow());
    EXPECT_EQ(picture.width(), 10);
    EXPECT_EQ(picture.pixel(4, 3), opaque(red));
    EXPECT_EQ(picture.pixel(5, 4), opaque(blue));
    component().UseRegion(Variant::boolean(false));

    screen().focus(other.get());
    EXPECT_EQ(capture(component().CaptureActiveWindow()).pixel(0, 0), opaque(green));

    // PointerRoot and None are special focus values and not windows. Both have to end in the same
    // message instead of being looked up as ids.
    screen().focus(XCB_INPUT_FOCUS_POINTER_ROOT);
    EXPECT_EQ(errorOf([&] { component().CaptureActiveWindow(); }),
              "CaptureActiveWindow: there is no active window (no window has the input focus)");
    screen().focus(XCB_WINDOW_NONE);
    EXPECT_EQ(errorOf([&] { component().CaptureActiveWindow(); }),
              "CaptureActiveWindow: there is no active window (no window has the input focus)");
}

// The root's _NET_ACTIVE_WINDOW is believed only while a running manager vouches for it; otherwise
// the focus decides. The widths tell the two apart: 50 is the published window, 60 the focused
// one.
TEST_F(DesktopCapture, ActiveWindowPropertyCountsOnlyFromALiveManager)
{
    TestWindow published = screen().createWindow({10, 10, 50, 50}, red);
    TestWindow focused = screen().createWindow({100, 10, 60, 60}, green);
    TestWindow check = screen().createWindow({0, 0, 1, 1}, 0, 0, false);
    screen().focus(focused.get());
    screen().setProperty32(screen().root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, {published.get()});
    screen().setProperty32(screen().root(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, {check.get()});

    // A check window that does not point back at itself is left from a manager that is gone.
    EXPECT_EQ(capture(component().CaptureActiveWindow()).width(), 60);

    // Now the root names the check window and the check window names itself, which is the sign of
    // a living manager, so the published window wins over the focused one.
    screen().setProperty32(check.get(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, {check.get()});
    EXPECT_EQ(capture(component().CaptureActiveWindow()).width(), 50);

    // A live manager that reports no window is taken at its word: this is an error and not a
    // reason to fall back to the focus, which is still on the other window.
    screen().setProperty32(screen().root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, {XCB_WINDOW_NONE});
    EXPECT_EQ(errorOf([&] { component().CaptureActiveWindow(); }),
              "CaptureActiveWindow: there is no active window (the window manager reports none)");

    // The property is left naming a destroyed window, so the message must name that id. The id has
    // to be saved before reset() gives it up.
    const xcb_window_t gone = published.get();
    published.reset();
    screen().setProperty32(screen().root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, {gone});
    EXPECT_EQ(errorOf([&] { component().CaptureActiveWindow(); }),
              "CaptureActiveWindow: there is no window " + windowIdText(gone));

    // Properties on the root do not disappear with this test's windows, so they are removed by
    // hand. The capture that follows shows the focus deciding again.
    for (const char* name : {"_NET_ACTIVE_WINDOW", "_NET_SUPPORTING_WM_CHECK"})
        xcb_delete_property(screen().get(), screen().root(), screen().atom(name));
    screen().sync();
    EXPECT_EQ(capture(component().CaptureActiveWindow()).width(), 60);
}

// The client stays a direct child of the root, so walking up the window tree would not find the
// frame; its size has to come from the property.
TEST_F(DesktopCapture, FrameOfAManagerThatDoesNotReparentComesFromFrameExtents)
{
    // Such a manager draws its frame in windows of its own around the client.
    TestWindow frame = screen().createWindow({96, 80, 212, 178}, blue);
    TestWindow client = screen().createWindow({100, 100, 200, 150}, red);
    TestWindow check = screen().createWindow({0, 0, 1, 1}, 0, 0, false);
    screen().setProperty32(check.get(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, {check.get()});
    screen().setProperty32(screen().root(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, {check.get()});
    screen().setProperty32(screen().root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, {client.get()});
    // The order is left, right, top, bottom. The client at (100, 100) thus grows to start at (96,
    // 80), with width 4 + 200 + 8 = 212 and height 20 + 150 + 8 = 178, exactly the blue window.
    screen().setProperty32(client.get(), "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, {4, 8, 20, 8});

    const Picture picture = capture(component().CaptureActiveWindow());
    EXPECT_EQ(picture.width(), 212);
    EXPECT_EQ(picture.height(), 178);
    // The frame is solid blue and the client covers 200 x 150 of it, so any shift of the captured
    // rectangle would lose blue and let the background in.
    EXPECT_EQ(countColour(picture, opaque(blue)), 212 * 178 - 200 * 150);
    EXPECT_EQ(picture.pixel(4, 20), opaque(red));

    component().ClientAreaOnly(Variant::boolean(true));
    EXPECT_EQ(countColour(capture(component().CaptureActiveWindow()), opaque(red)), 200 * 150);

    for (const char* name : {"_NET_ACTIVE_WINDOW", "_NET_SUPPORTING_WM_CHECK"})
        xcb_delete_property(screen().get(), screen().root(), screen().atom(name));
    screen().sync();
}

// Some toolkits draw their shadow inside their own window and announce its width. That margin has
// to be cut off, the opposite of frame extents, which are added.
TEST_F(DesktopCapture, ClientSideShadowsAreLeftOut)
{
    TestWindow window = screen().createWindow({100, 100, 200, 150}, red);
    // Matches the announced margins: it starts at (10, 5) and measures 200 - 10 - 20 = 170 by 150
    // - 5 - 15 = 130. A correct cut therefore leaves nothing but blue.
    TestWindow inner = screen().createWindow({10, 5, 170, 130}, blue, window.get());  // the "visible" part
    screen().focus(window.get());
    // As a client-side decorated toolkit sets it: left, right, top, bottom.
    runCommand("xprop -display " + server().displayName() + " -id " + std::to_string(window.get()) +
               " -f _GTK_FRAME_EXTENTS 32c -set _GTK_FRAME_EXTENTS 10,20,5,15");

    // The shadow belongs neither to the client area nor to the window as the user sees it, so both
    // settings must give the same picture.
    for (bool clientAreaOnly : {false, true}) {
        component().ClientAreaOnly(Variant::boolean(clientAreaOnly));
        const Picture picture = capture(component().CaptureActiveWindow());
        EXPECT_EQ(picture.width(), 170);
        EXPECT_EQ(picture.height(), 130);
        EXPECT_EQ(countColour(picture, opaque(blue)), 170 * 130);
    }

    // Replaces the four values by three. A malformed property is ignored as a whole, and the full
    // width of 200 comes back.
    runCommand("xprop -display " + server().displayName() + " -id " + std::to_string(window.get()) +
               " -f _GTK_FRAME_EXTENTS 32c -set _GTK_FRAME_EXTENTS 10,20,5");
    EXPECT_EQ(capture(component().CaptureActiveWindow()).width(), 200) << "three values are not extents";
}

// A solid 16 x 16 core cursor of one colour, with its hotspot at (3, 4), on the root.
class RootCursor {
public:
    // One bitmap with all bits set serves as the cursor's shape and its mask, so the cursor is a
    // full square in the foreground colour. Red and green at full strength make it yellow.
    explicit RootCursor(TestScreen& screen) : screen_(screen)
    {
        xcb_connection_t* c = screen.get();
        const xcb_pixmap_t bits = xcb_generate_id(c);
        xcb_create_pixmap(c, 1, bits, screen.root(), 16, 16);
        const xcb_gcontext_t gc = xcb_generate_id(c);
        const std::uint32_t one = 1;
        xcb_create_gc(c, gc, bits, XCB_GC_FOREGROUND, &one);
        const xcb_rectangle_t all{0, 0, 16, 16};
        // A new pixmap has undefined contents, so the bits must be set before the cursor is made
        // from them.
        xcb_poly_fill_rectangle(c, bits, gc, 1, &all);
        cursor_ = xcb_generate_id(c);
        xcb_create_cursor(c, cursor_, bits, bits, 0xffff, 0xffff, 0, 0, 0, 0, 3, 4);
        xcb_free_gc(c, gc);
        // The server allows the pixmap to be freed as soon as the cursor has been created from it;
        // only the cursor itself has to be kept.
        xcb_free_pixmap(c, bits);
        xcb_change_window_attributes(c, screen.root(), XCB_CW_CURSOR, &cursor_);
        screen.sync();
    }
    // Takes the cursor off the root before freeing it and syncs, so that the next capture no
    // longer meets it. The screen must outlive this object, which holds it by reference.
    ~RootCursor()
    {
        const std::uint32_t none = XCB_CURSOR_NONE;
        xcb_change_window_attributes(screen_.get(), screen_.root(), XCB_CW_CURSOR, &none);
        xcb_free_cursor(screen_.get(), cursor_);
        screen_.sync();
    }
    void moveTo(int x, int y)
    {
        // With a destination window given, the position is absolute within it. No source window
        // means that the pointer moves wherever it is at the moment.
        xcb_warp_pointer(screen_.get(), XCB_WINDOW_NONE, screen_.root(), 0, 0, 0, 0,
                         static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
        screen_.sync();
    }

private:
    TestScreen& screen_;
    xcb_cursor_t cursor_ = 0;
};

// The pointer image is placed by its hotspot and not by its corner, and it is clipped to the
// captured area.
TEST_F(DesktopCapture, PointerIsDrawnAtItsHotspotOnlyWhenAsked)
{
    constexpr std::uint32_t yellow = 0xffff00;
    RootCursor cursor(screen());
    cursor.moveTo(600, 400);

    Picture picture = capture(component().CaptureDesktop());
    EXPECT_EQ(areaNotOfColour(picture, opaque(background)), Rect{}) << "no pointer unless asked";

    component().CaptureMousePointer(Variant::boolean(true));
    picture = capture(component().CaptureDesktop());
    // The pointer is at (600, 400) and the hotspot is (3, 4) into the image, so the image starts
    // at (597, 396). The colour count confirms that the whole square was drawn.
    EXPECT_EQ(areaNotOfColour(picture, opaque(background)), (Rect{597, 396, 16, 16}));
    EXPECT_EQ(countColour(picture, opaque(yellow)), 16 * 16);

    setRegion(590, 390, 10, 10);  // cuts the pointer at the region's edges
    picture = capture(component().CaptureDesktop());
    // The region covers columns 590 to 599 and rows 390 to 399. The image starts at 597 - 590 = 7
    // and 396 - 390 = 6, so 3 columns and 4 rows fit before the edges cut it.
    EXPECT_EQ(areaNotOfColour(picture, opaque(background)), (Rect{7, 6, 3, 4}));

    setRegion(0, 0, 100, 100);  // far from the pointer
    EXPECT_EQ(areaNotOfColour(capture(component().CaptureDesktop()), opaque(background)), Rect{});

    TestWindow window = screen().createWindow({500, 300, 200, 200}, red);
    // The region of the previous step would otherwise be applied to the window. From the window's
    // corner at (500, 300) the image starts at (97, 96).
    component().UseRegion(Variant::boolean(false));
    WindowHandle id = window.get();
    picture = capture(component().CaptureWindow(id));
    EXPECT_EQ(areaNotOfColour(picture, opaque(red)), (Rect{97, 96, 16, 16})) << "in the window's coordinates";
}

// A held picture owns its memory: later captures may not write into it, and it must stay readable
// even after the component is gone.
TEST_F(DesktopCapture, PicturesKeepTheirPixelsWhileLaterCapturesReuseSegments)
{
    // Built directly and not through the factory, because the test also needs backend() to check
    // the connection and to capture past the component's last picture.
    auto direct = std::make_unique<X11Component>(server().displayName());
    ASSERT_TRUE(direct->backend().connection().hasSharedMemory()) << "this server has MIT-SHM";
    TestWindow window = screen().createWindow({0, 0, 1024, 768}, red);

    std::vector<Picture> held;
    for (std::uint32_t colour : {red, green, blue, red, green, blue}) {
        const std::uint32_t value = colour;
        xcb_change_window_attributes(screen().get(), window.get(), XCB_CW_BACK_PIXEL, &value);
        // A new background colour is not painted by itself; clearing the window does that. A width
        // and height of 0 mean up to the window's far edges.
        xcb_clear_area(screen().get(), 0, window.get(), 0, 0, 0, 0);
        screen().sync();
        held.push_back((*direct)->CaptureDesktop().toPicture());
        // The second held picture of a round comes straight from the backend, with no earlier
        // picture offered for reuse. Two pictures are kept per colour, which is why i / 2 finds
        // the colour for picture i.
        held.push_back(direct->backend().desktop(std::nullopt, false, nullptr));
        (*direct)->CaptureDesktop();  // a picture dropped at once goes back to the pool
    }
    const std::uint32_t colours[] = {red, green, blue, red, green, blue};
    for (std::size_t i = 0; i < held.size(); ++i)
        EXPECT_EQ(countColour(held[i], opaque(colours[i / 2])), 1024 * 768) << "picture " << i;

    // The pictures outlive the component that took them.
    direct.reset();
    EXPECT_EQ(countColour(held.back(), opaque(blue)), 1024 * 768);
}

// Our shared-memory segments in the kernel's table: (mode, attached count).
std::vector<std::pair<unsigned, unsigned>> ownSegments()
{
    std::ifstream table("/proc/sysvipc/shm");
    std::string line;
    std::getline(table, line);  // headings
    std::vector<std::pair<unsigned, unsigned>> segments;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        long key, id, size;
        unsigned mode, attached;
        pid_t creator, last;
        // The mode column is octal and the others decimal, so the base is switched for that one
        // field and back again; otherwise the sizes and process ids after it would be misread.
        fields >> key >> id >> std::oct >> mode >> std::dec >> size >> creator >> last >> attached;
        // The table lists the whole system's segments; the creator's process id keeps other
        // programs' segments out of the count.
        if (creator == getpid())
            segments.emplace_back(mode, attached);
    }
    return segments;
}

// The memory this process shares with the server by file descriptor: its
// mappings of the component's memfds.
int ownSharedMappings()
{
    std::ifstream maps("/proc/self/maps");
    int count = 0;
    // The kernel writes one line per mapping, so this counts mappings. A memfd appears under the
    // name it was created with, which makes the prefix enough to recognise it.
    for (std::string line; std::getline(maps, line);)
        count += line.find("/memfd:tessagrab-shm") != std::string::npos;
    return count;
}

// Mixes successful and failing captures, kept and dropped pictures and changing sizes, because a
// leak could hide on any of those paths.
TEST_F(DesktopCapture, LeavesNoSharedMemoryBehindAfterManyCapturesAndErrors)
{
    TestWindow window = screen().createWindow({10, 10, 300, 200}, red);
    TestWindow unmapped = screen().createWindow({10, 10, 30, 20}, red, 0, false);
    // The fixture's component lives in this same process, so its mappings would be counted too.
    destroyComponent();
    EXPECT_TRUE(ownSegments().empty());
    {
        auto component = createX11CaptureComponent(server().displayName().c_str());
        std::vector<Variant> held;
        for (int i = 0; i < 200; ++i) {
            // Every third round captures the visible window; the others fail on the unmapped one.
            WindowHandle id = i % 3 == 0 ? window.get() : unmapped.get();
            if (i % 3 == 0)
                held.push_back(component->CaptureWindow(id));
            else
                EXPECT_THROW(component->CaptureWindow(id), CaptureError);
            // A left of 5000 is off the desktop, so every seventh round fails there as well. In
            // the other rounds the largest region is 199 + 249 = 448 columns wide at its right
            // edge and fits.
            component->RegionLeft(Variant::int16(static_cast<std::int16_t>(i % 7 == 0 ? 5000 : i)));
            component->RegionTop(Variant::int16(0));
            component->RegionWidth(Variant::int16(static_cast<std::int16_t>(50 + i)));
            component->RegionHeight(Variant::int16(40));
            component->UseRegion(Variant::boolean(true));
            if (i % 7 == 0)
                EXPECT_THROW(component->CaptureDesktop(), CaptureError);
            else
                held.push_back(component->CaptureDesktop());
            // Has to be off again before the next round, or the region would apply to the window
            // capture at its start.
            component->UseRegion(Variant::boolean(false));
            // Releases the ten oldest pictures while the newer ones stay held, so memory is
            // returned and reused in the middle of the run.
            if (held.size() > 20)
                held.erase(held.begin(), held.begin() + 10);
        }
        // A local server takes the memory by file descriptor: no System V
        // segment is made at all.
        EXPECT_GT(ownSharedMappings(), 0);
        EXPECT_TRUE(ownSegments().empty());
    }
    // The held pictures and the component have both gone at the end of the block; memory still
    // mapped here would belong to nobody.
    EXPECT_EQ(ownSharedMappings(), 0);
    EXPECT_TRUE(ownSegments().empty());
    const std::string ipcs = runCommand("ipcs -m -p");
    // The process id is searched with spaces around it, so that 123 does not match inside 41234.
    EXPECT_EQ(ipcs.find(" " + std::to_string(getpid()) + " "), std::string::npos) << ipcs;
}

// Where no descriptor can be passed (MIT-SHM 1.1), segments go by System V
// id: each is proved to reach our memory, then works like any other, and
// none outlives its use. (Xvfb has 1.2, so the way is chosen here.)
TEST(SystemVSegments, AreProvedUsedAndRemoved)
{
    XvfbServer server({.width = 320, .height = 200});
    TestScreen screen(server.displayName());
    screen.paintRoot(0x102030);
    TestWindow window = screen.createWindow({10, 20, 30, 40}, red);
    XcbConnection connection(server.displayName().c_str());
    // Names the System V kind outright, so that the choice made for the connection does not matter
    // here.
    const ShmSegmentMaker maker(connection.get(), connection.root(), ShmSegment::Kind::SystemV);
    {
        // Four bytes for each pixel of the whole 320 x 200 screen.
        const auto segment = maker.make(320 * 200 * 4);
        ASSERT_TRUE(segment) << "the proof failed with a server in our own IPC namespace";
        const auto segments = ownSegments();
        ASSERT_EQ(segments.size(), 1u);
        // The mask strips the kernel's state flags from the mode and leaves the permissions: read
        // and write for the owner alone.
        EXPECT_EQ(segments[0].first & 0777, 0600u);
        // SHM_DEST marks a segment that the kernel frees on its last detach. Once it is set, the
        // memory cannot stay behind even if this process ends abruptly.
        EXPECT_NE(segments[0].first & SHM_DEST, 0u) << "removed as soon as the server attached it";

        XcbError error;
        // Reads the single pixel at (15, 25), inside the red window, with all planes and at offset
        // 0. The server writes it to the first bytes of the segment, where the next check looks.
        const auto image = takeReply(xcb_shm_get_image_reply, connection.get(),
                                     xcb_shm_get_image(connection.get(), connection.root(), 15, 25, 1, 1, ~0u,
                                                       XCB_IMAGE_FORMAT_Z_PIXMAP, segment->id(), 0),
                                     error);
        ASSERT_TRUE(image);
        // The top byte is padding in this format and is masked off before the comparison.
        EXPECT_EQ(*static_cast<const std::uint32_t*>(segment->address) & 0xffffff, red);
    }
    connection.discardQueuedEvents();
    XcbError error;
    // The server handles one connection's requests in order, so this reply shows it has dealt with
    // everything sent when the segment was destroyed. Until it detaches too, the segment would
    // remain in the table.
    takeReply(xcb_get_input_focus_reply, connection.get(), xcb_get_input_focus(connection.get()), error);
    EXPECT_TRUE(ownSegments().empty());
}

// A connection asks at its start only what its use needs: the bell's
// nothing, the clipboard's its atoms, the capture's the extensions and their
// versions as well, and it tests shared memory only once asked whether it
// has it. The number of its next request shows how many went before.
TEST(ConnectionSetUp, AsksOnlyWhatItsUseNeeds)
{
    XvfbServer server({.width = 320, .height = 200});
    // Sequence numbers on a connection start at 1, so the number before this request's is the
    // count of earlier ones. The question is itself a request and raises the next count by one.
    const auto requestsSent = [](const XcbConnection& connection) {
        const unsigned next = xcb_get_input_focus(connection.get()).sequence;
        XcbError error;
        takeReply(xcb_get_input_focus_reply, connection.get(), xcb_get_input_focus_cookie_t{next}, error);
        return next - 1;
    };

    const XcbConnection bell(server.displayName().c_str());
    EXPECT_EQ(requestsSent(bell), 0u);
    EXPECT_FALSE(bell.mayHaveSharedMemory());
    EXPECT_FALSE(bell.hasSharedMemory());
    EXPECT_FALSE(bell.hasXFixes());
    // Asking for atoms on a connection that was not told to fetch them is a programming error,
    // hence logic_error and not a capture failure.
    EXPECT_THROW(bell.atoms(), std::logic_error);

    const XcbConnection clipboard(server.displayName().c_str(), {.atoms = true});
    EXPECT_EQ(requestsSent(clipboard), static_cast<unsigned>(XcbAtoms::AtomCount));
    EXPECT_FALSE(clipboard.hasSharedMemory());
    EXPECT_NE(clipboard.atoms()[XcbAtoms::Clipboard], static_cast<xcb_atom_t>(XCB_ATOM_NONE));

    const XcbConnection capture(server.displayName().c_str(), {.pictures = true, .atoms = true});
    EXPECT_EQ(requestsSent(capture), XcbAtoms::AtomCount + 4u) << "two extensions, two versions, the atoms";
    EXPECT_TRUE(capture.mayHaveSharedMemory());
    EXPECT_TRUE(capture.hasSharedMemory());
    // The previous measurement gave AtomCount + 4 and added one request of its own, so AtomCount +
    // 5 would mean nothing new was sent. More than that shows hasSharedMemory() ran its test.
    EXPECT_GT(requestsSent(capture), XcbAtoms::AtomCount + 5u) << "the test, once asked";
    EXPECT_EQ(capture.shmSegments().kind(), ShmSegment::Kind::FileBacked) << "a local socket and MIT-SHM 1.2";
    EXPECT_TRUE(capture.hasXFixes());
    // Atoms belong to the server and not to a connection, so two connections must get the same
    // number for one name.
    EXPECT_EQ(capture.atoms()[XcbAtoms::Clipboard], clipboard.atoms()[XcbAtoms::Clipboard]);
}

// The shared-memory test goes out with the connection's start and is read
// only when needed: a component dropped before its first capture undoes it.
TEST_F(DesktopCapture, AComponentDroppedBeforeItsFirstCaptureLeavesNoSharedMemory)
{
    destroyComponent();
    // The returned component is not kept and is destroyed at the end of the statement, before any
    // capture.
    for (int i = 0; i < 3; ++i)
        createX11CaptureComponent(server().displayName().c_str());
    EXPECT_EQ(ownSharedMappings(), 0);
    EXPECT_TRUE(ownSegments().empty());

    // One that captures reads the test's answer first, and shares memory.
    auto component = createX11CaptureComponent(server().displayName().c_str());
    EXPECT_EQ(areaNotOfColour(component->CaptureDesktop().toPicture(), opaque(background)), Rect{});
    EXPECT_GT(ownSharedMappings(), 0);
}

// Reuse is observed through pixel addresses: the same address means the same memory was written
// again.
TEST_F(DesktopCapture, ReusesSegmentsOnceTheirPicturesAreReleased)
{
    destroyComponent();
    auto component = createX11CaptureComponent(server().displayName().c_str());
    const auto pixelsOf = [](const Variant& picture) { return picture.toPicture().pixels(); };
    const std::uint32_t* first = pixelsOf(component->CaptureDesktop());  // let go at once
    EXPECT_EQ(pixelsOf(component->CaptureDesktop()), first) << "held by CapturedPicture alone: its memory is used again";
    {
        const Variant held = component->CaptureDesktop();
        // The picture is held both here and as CapturedPicture, so the next capture has to go to
        // other memory even though the component lets go of its own reference.
        EXPECT_NE(pixelsOf(component->CaptureDesktop()), pixelsOf(held)) << "a picture held elsewhere keeps its memory";
    }

    // Even rounds take regions from 10 to 346 columns wide and odd rounds the full desktop. A pool
    // that kept memory for every size it had seen would exceed the limit below.
    for (int i = 0; i < 50; ++i) {
        component->RegionLeft(Variant::int16(static_cast<std::int16_t>(i)));
        component->RegionWidth(Variant::int16(static_cast<std::int16_t>(10 + 7 * i)));
        component->RegionHeight(Variant::int16(20));
        component->UseRegion(Variant::boolean(i % 2 == 0));
        component->CaptureDesktop();
    }
    EXPECT_LE(ownSharedMappings(), 3) << "one for CapturedPicture, one free, one spare";
}

// The size of the root is remembered from events instead of being asked for before each capture,
// so a stale or wrong size has to be noticed from the server's refusal.
TEST_F(DesktopCapture, FollowsTheScreensSizeByItsEventsAndAsksWhenTheImageIsRefused)
{
    EXPECT_EQ(capture(component().CaptureDesktop()).width(), 1024);
    // Only the announcement is made; the root keeps its 1024 x 768. The smaller size is therefore
    // believed, since an image of 800 x 600 can be read without an error.
    screen().announceRootSize(800, 600);
    Picture picture = capture(component().CaptureDesktop());
    EXPECT_EQ(picture.width(), 800);
    EXPECT_EQ(picture.height(), 600);
    // Larger than the root: the server refuses the image, and the capture
    // asks for the size.
    screen().announceRootSize(1200, 900);
    picture = capture(component().CaptureDesktop());
    EXPECT_EQ(picture.width(), 1024);
    EXPECT_EQ(picture.height(), 768);
}

TEST_F(DesktopCapture, KeepsASpareSegmentReadyForACallerThatHoldsItsPictures)
{
    destroyComponent();
    auto component = createX11CaptureComponent(server().displayName().c_str());
    // The spare is made on a thread of the pool's own: wait for it.
    const auto segmentsBecome = [](std::size_t count) {
        // Waits up to about five seconds, leaving as soon as the count fits, so a loaded machine
        // has time and a quick one does not wait.
        for (int i = 0; i < 1000; ++i) {
            if (ownSharedMappings() == static_cast<int>(count))
                return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    };
    std::vector<Variant> held;
    // While the pictures are held nothing can be reused, so each capture uses up the spare and
    // another has to be made: after the third capture there are 3 + 1 = 4 mappings.
    for (std::size_t kept = 1; kept <= 4; ++kept) {
        held.push_back(component->CaptureDesktop());
        EXPECT_TRUE(segmentsBecome(kept + 1)) << kept << " held, and one spare: " << ownSharedMappings();
    }
    const std::set<const std::uint32_t*> distinct{held[0].toPicture().pixels(), held[1].toPicture().pixels(),
                                                  held[2].toPicture().pixels(), held[3].toPicture().pixels()};
    EXPECT_EQ(distinct.size(), 4u);
    // The pictures are released as well as the component, since a held picture keeps its memory
    // mapped on its own.
    held.clear();
    component.reset();
    EXPECT_EQ(ownSharedMappings(), 0);
}

TEST_F(DesktopCapture, SettingsStartAtTheirDefaultsAndReadBackWhatWasWritten)
{
    using Write = void (CaptureComponent::*)(const Variant&);
    using Read = Variant (CaptureComponent::*)();
    CaptureComponent& c = component();
    EXPECT_EQ(c.Delay(), Variant::int16(0));
    // Each setting's name is overloaded for writing and reading. Spelling out the list's type
    // selects the reading overload, which the compiler could not deduce from the names.
    for (Read read : std::initializer_list<Read>{&CaptureComponent::PlaySound, &CaptureComponent::ClientAreaOnly,
                      &CaptureComponent::CaptureMousePointer, &CaptureComponent::CopyToClipboard,
                      &CaptureComponent::UseRegion}) {
        const Variant value = (c.*read)();
        EXPECT_EQ(value.tag(), Variant::Tag::Boolean);
        EXPECT_FALSE(value.isTrue());
    }
    EXPECT_TRUE(c.CapturedPicture().isEmpty());
    EXPECT_EQ(c.Version().toText(), TESSAGRAB_TEST_VERSION);

    struct Case {
        const char* name;
        Write write;
        Read read;
        // What is read back may differ in value and type from what was written, so both are
        // stated.
        Variant written, readBack;
    };
    // The order counts for RegionLeft, whose last value is checked again at the end. The sum 32767
    // + 2 = 32769 no longer fits 16 bits and reads back as 32-bit, 2.5 is rounded to the even 2,
    // and a delay that is not a number becomes 0.
    const Case cases[] = {
        {"Delay 16-bit", &CaptureComponent::Delay, &CaptureComponent::Delay, Variant::int16(250), Variant::int16(250)},
        {"Delay double", &CaptureComponent::Delay, &CaptureComponent::Delay, Variant::real(12.5), Variant::real(12.5)},
        {"Delay negative", &CaptureComponent::Delay, &CaptureComponent::Delay, Variant::int16(-5), Variant::int16(-5)},
        {"Delay NaN", &CaptureComponent::Delay, &CaptureComponent::Delay,
         Variant::real(std::numeric_limits<double>::quiet_NaN()), Variant::int16(0)},
        {"PlaySound true", &CaptureComponent::PlaySound, &CaptureComponent::PlaySound, Variant::boolean(true),
         Variant::boolean(true)},
        {"CopyToClipboard true", &CaptureComponent::CopyToClipboard, &CaptureComponent::CopyToClipboard,
         Variant::boolean(true), Variant::boolean(true)},
        {"ClientAreaOnly 1", &CaptureComponent::ClientAreaOnly, &CaptureComponent::ClientAreaOnly,
         Variant::int16(1), Variant::boolean(true)},
        {"CaptureMousePointer false", &CaptureComponent::CaptureMousePointer, &CaptureComponent::CaptureMousePointer,
         Variant::int16(0), Variant::boolean(false)},
        {"RegionLeft 16-bit", &CaptureComponent::RegionLeft, &CaptureComponent::RegionLeft, Variant::int16(500),
         Variant::int16(500)},
        {"RegionLeft sum", &CaptureComponent::RegionLeft, &CaptureComponent::RegionLeft,
         Variant::int16(32767) + Variant::int16(2), Variant::int32(32769)},
        {"RegionTop rounded", &CaptureComponent::RegionTop, &CaptureComponent::RegionTop, Variant::real(2.5),
         Variant::int16(2)},
        {"RegionWidth", &CaptureComponent::RegionWidth, &CaptureComponent::RegionWidth, Variant::int16(300),
         Variant::int16(300)},
        {"RegionHeight", &CaptureComponent::RegionHeight, &CaptureComponent::RegionHeight, Variant::int16(-1),
         Variant::int16(-1)},
    };
    for (const Case& k : cases) {
        (c.*k.write)(k.written);
        const Variant back = (c.*k.read)();
        EXPECT_EQ(back, k.readBack) << k.name;
        // The type is checked apart from the value, so that a right number in the wrong integer
        // width is still noticed.
        EXPECT_EQ(back.tag(), k.readBack.tag()) << k.name;
    }

    // 3000000000 is above 2147483647, the largest 32-bit integer. The value is refused, not cut
    // down to fit.
    EXPECT_EQ(errorOf([&] { c.RegionLeft(Variant::real(3e9)); }),
              "RegionLeft: cannot convert 3000000000 to a 32-bit integer (out of range)");
    EXPECT_EQ(errorOf([&] { c.Delay(Variant::text("soon")); }), "Delay: cannot convert Text to a number");
    EXPECT_EQ(errorOf([&] { c.UseRegion(Variant::text("yes")); }), "UseRegion: cannot convert Text to a number");
    EXPECT_EQ(c.RegionLeft(), Variant::int32(32769)) << "a refused value leaves the setting";
}

TEST_F(DesktopCapture, WaitsForTheDelayBeforeCapturing)
{
    using Clock = std::chrono::steady_clock;
    component().Delay(Variant::int16(120));
    auto start = Clock::now();
    component().CaptureDesktop();
    const auto delayed = Clock::now() - start;
    // Only the lower limit is certain: a busy machine may make the capture take longer, but it
    // must not finish before the 120 ms are over.
    EXPECT_GE(delayed, std::chrono::milliseconds(120));

    // No wait at all: shorter than the same capture after the wait, however
    // slowly the loaded machine captures.
    component().Delay(Variant::real(-1e308));
    start = Clock::now();
    component().CaptureDesktop();
    // The huge negative delay must count as no wait; converted carelessly to a duration it could
    // overflow into a long one.
    EXPECT_LT(Clock::now() - start, delayed);
}

TEST(CaptureComponent, FailsClearlyOnceTheServerIsGone)
{
    // Held by pointer so that the server can be ended in the middle of the test while the
    // component lives on.
    auto server = std::make_unique<XvfbServer>(XvfbServer::Options{.width = 320, .height = 200});
    auto component = createX11CaptureComponent(server->displayName().c_str());
    std::vector<std::uint32_t> seen;
    {
        // Let go: CapturedPicture alone holds it, so a later capture may use its memory.
        const Picture first = component->CaptureDesktop().toPicture();
        // The pixels are copied out, because a pointer into the picture would not show whether its
        // memory had been overwritten later.
        seen.assign(first.pixels(), first.pixels() + std::size_t{320} * 200);
    }
    server.reset();

    // The first capture discovers the broken connection, the second starts with one already known
    // to be broken; both must give the same kind of error.
    for (int i = 0; i < 2; ++i) {
        const std::string message = errorOf([&] { component->CaptureDesktop(); });
        // Finding the text at position 0 means the message begins with the name of the call that
        // failed.
        EXPECT_EQ(message.rfind("CaptureDesktop: ", 0), 0u) << message;
        EXPECT_NE(message.find("connection to the X server broke"), std::string::npos) << message;
    }
    // Any id but 0 will do, as 0 would be refused as not being a window id at all. No server is
    // left to look it up.
    WindowHandle id = 0x200000;
    EXPECT_NE(errorOf([&] { component->CaptureWindow(id); }), "");
    EXPECT_NE(errorOf([&] { component->CaptureActiveWindow(); }), "");
    const Picture kept = component->CapturedPicture().toPicture();
    ASSERT_EQ(kept.width(), 320) << "the latest picture stays";
    EXPECT_TRUE(std::equal(seen.begin(), seen.end(), kept.pixels())) << "with its pixels";
    component.reset();  // and going away does not crash
}

TEST(CaptureComponent, NamesTheDisplayItCannotOpen)
{
    // The failure comes from creating the component, so no half-made object is left to the caller,
    // and the message repeats the display name as it was given.
    EXPECT_EQ(errorOf([] { createX11CaptureComponent(":4711"); }),
              "CaptureComponent: cannot open the X display :4711");
}

} // namespace
