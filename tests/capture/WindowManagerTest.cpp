/*
 * These tests capture real windows under a running window manager and check which part of a window
 * ends up in the picture. A window is created and activated, its frame margins are read from the
 * property the manager publishes, and the captured picture is compared with those sizes and with a
 * desktop capture of the same screen. Activation has to come before the capture, because the
 * active window is what the component looks up.
 */
#include "CaptureTestFixture.h"

#include <xcb/xcb.h>

using namespace tessagrab;
using namespace tessagrab::testing;

namespace {

constexpr std::uint32_t red = 0xff0000, blue = 0x0000ff;

using ManagedCapture = CaptureTestFixture<true>;

// The order of the fields matters: frameExtents fills them by position from the property's left,
// right, top, bottom.
struct Margins {
    std::int64_t left, right, top, bottom;
};

// The frame's margins as the window manager publishes them.
Margins frameExtents(TestScreen& screen, xcb_window_t window)
{
    XcbError error;
    auto reply = takeReply(xcb_get_property_reply, screen.get(),
                           xcb_get_property(screen.get(), 0, window, screen.atom("_NET_FRAME_EXTENTS"),
                                            XCB_ATOM_CARDINAL, 0, 4),
                           error);
    // Four 32-bit values make 16 bytes. A missing or shorter property throws here, before its
    // values are read.
    if (!reply || xcb_get_property_value_length(reply.get()) != 16)
        throw std::runtime_error("no _NET_FRAME_EXTENTS");
    // This points into the reply, so the values are copied out while the reply is still held.
    const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return {v[0], v[1], v[2], v[3]};
}

// Gives the client area in root coordinates. Geometry alone would not do: once the manager has put
// the window into a frame, its x and y are relative to that frame, so the window's own (0, 0) is
// translated to the root.
Rect onRoot(TestScreen& screen, xcb_window_t window)
{
    XcbError error;
    auto origin = takeReply(xcb_translate_coordinates_reply, screen.get(),
                            xcb_translate_coordinates(screen.get(), window, screen.root(), 0, 0), error);
    auto geometry = takeReply(xcb_get_geometry_reply, screen.get(), xcb_get_geometry(screen.get(), window), error);
    return {origin->dst_x, origin->dst_y, geometry->width, geometry->height};
}

// The piece `rect` of `picture`, compared pixel by pixel with `other` at (0, 0).
std::int64_t differentPixels(const Picture& picture, const Rect& rect, const Picture& other)
{
    std::int64_t different = 0;
    for (int y = 0; y < rect.height; ++y)
        for (int x = 0; x < rect.width; ++x)
            different += picture.pixel(static_cast<int>(rect.x) + x, static_cast<int>(rect.y) + y) != other.pixel(x, y);
    return different;
}

TEST_F(ManagedCapture, ActiveWindowComesWithItsFrameUnlessClientAreaOnly)
{
    TestWindow window = screen().createWindow({200, 150, 300, 200}, red);
    // The child sits in the client area's top left corner, which marks the spot where the frame
    // ends and the client begins.
    TestWindow child = screen().createWindow({0, 0, 20, 20}, blue, window.get());
    screen().activate(window.get());
    const Margins frame = frameExtents(screen(), window.get());
    ASSERT_GT(frame.top, 0) << "openbox draws a title bar";
    const Rect client = onRoot(screen(), window.get());

    // The desktop is captured once, after the activation, and serves as the reference for all the
    // window captures below.
    const Picture desktop = capture(component().CaptureDesktop());
    const Picture outer = capture(component().CaptureActiveWindow());
    ASSERT_EQ(outer.width(), 300 + frame.left + frame.right);
    ASSERT_EQ(outer.height(), 200 + frame.top + frame.bottom);
    EXPECT_EQ(differentPixels(desktop, {client.x - frame.left, client.y - frame.top, outer.width(), outer.height()}, outer), 0);
    EXPECT_EQ(outer.pixel(static_cast<int>(frame.left), static_cast<int>(frame.top)), opaque(blue));
    // 60000 pixels of client area less the child's 400 leaves 59600 red ones.
    EXPECT_EQ(countColour(outer, opaque(red)), 300 * 200 - 20 * 20) << "the frame has other colours";

    component().ClientAreaOnly(Variant::boolean(true));
    const Picture inner = capture(component().CaptureActiveWindow());
    ASSERT_EQ(inner.width(), 300);
    ASSERT_EQ(inner.height(), 200);
    EXPECT_EQ(differentPixels(desktop, client, inner), 0);

    component().ClientAreaOnly(Variant::boolean(false));
    // The region runs from -5 to 5 on both axes, and only the part from 0 to 5 lies in the window,
    // so 5 by 5 pixels remain.
    setRegion(-5, -5, 10, 10);  // from the frame's corner, cut at it
    const Picture corner = capture(component().CaptureActiveWindow());
    EXPECT_EQ(corner.width(), 5);
    EXPECT_EQ(differentPixels(desktop, {client.x - frame.left, client.y - frame.top, 5, 5}, corner), 0);

    // The region would otherwise cut the next capture as well.
    component().UseRegion(Variant::boolean(false));
    WindowHandle id = window.get();
    EXPECT_EQ(differentPixels(desktop, client, capture(component().CaptureWindow(id))), 0)
        << "by its id, the client window alone";
}

TEST_F(ManagedCapture, UndecoratedWindowIsJustItself)
{
    // Created unmapped, so that the hints are in place when the manager first sees the window and
    // decides on its frame.
    TestWindow window = screen().createWindow({100, 100, 250, 120}, red, 0, false);
    // Motif hints: decorations given, none.
    screen().setProperty32(window.get(), "_MOTIF_WM_HINTS", screen().atom("_MOTIF_WM_HINTS"), {2, 0, 0, 0, 0});
    screen().mapAndWait(window.get());
    screen().activate(window.get());

    // The manager may still draw a thin border, so the margins are read rather than taken as zero.
    const Margins frame = frameExtents(screen(), window.get());
    const Picture picture = capture(component().CaptureActiveWindow());
    EXPECT_EQ(picture.width(), 250 + frame.left + frame.right);
    EXPECT_EQ(picture.height(), 120 + frame.top + frame.bottom);
    EXPECT_EQ(frame.top, frame.bottom) << "no title bar";
    EXPECT_EQ(countColour(picture, opaque(red)), 250 * 120);
}

TEST_F(ManagedCapture, FollowsTheActiveWindowFromWindowToWindow)
{
    TestWindow first = screen().createWindow({50, 50, 100, 100}, red);
    TestWindow second = screen().createWindow({600, 400, 120, 80}, blue);
    screen().activate(second.get());  // where openbox puts the focus of a new window
    component().ClientAreaOnly(Variant::boolean(true));
    // The second round goes back to a window that was active before, which would show up a
    // remembered active window.
    for (int round = 0; round < 2; ++round) {
        screen().activate(first.get());
        EXPECT_EQ(countColour(capture(component().CaptureActiveWindow()), opaque(red)), 100 * 100);
        screen().activate(second.get());
        EXPECT_EQ(countColour(capture(component().CaptureActiveWindow()), opaque(blue)), 120 * 80);
    }
}

} // namespace
