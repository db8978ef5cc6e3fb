#pragma once

#include "core/Rect.h"
#include "TestConnection.h"
#include "x11/XcbHandles.h"

#include <tessagrab/Picture.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace tessagrab::testing {

using TestWindow = XidHolder<xcb_window_t, xcb_destroy_window>;

// The test's own connection to the private server: it paints the root and
// creates windows of known colours, so that captures have known pixels.
class TestScreen {
public:
    explicit TestScreen(const std::string& displayName);

    xcb_connection_t* get() const { return connection_; }
    xcb_window_t root() const { return screen_->root; }
    int width() const { return screen_->width_in_pixels; }
    int height() const { return screen_->height_in_pixels; }

    // Fills the root with `rgb` (0xRRGGBB) and waits until it is painted.
    void paintRoot(std::uint32_t rgb);

    // A window of colour `rgb` at `rect` (in its parent). When `map` is true,
    // waits until it is mapped and painted.
    TestWindow createWindow(const Rect& rect, std::uint32_t rgb, xcb_window_t parent = 0, bool map = true,
                            std::uint16_t border = 0);
    void mapAndWait(xcb_window_t window);
    void unmap(xcb_window_t window);

    // Gives `window` the input focus and waits for the server to have done it.
    void focus(xcb_window_t window);

    // Asks the window manager to activate `window` (EWMH _NET_ACTIVE_WINDOW
    // message) and waits until the root's _NET_ACTIVE_WINDOW names it.
    void activate(xcb_window_t window);

    // Sets a property of 32-bit values of `type`.
    void setProperty32(xcb_window_t window, const char* property, xcb_atom_t type,
                       const std::vector<std::uint32_t>& values);
    xcb_atom_t atom(const char* name);

    // Sends what the server sends when the screen changes its size (RandR's
    // ConfigureNotify of the root): Xvfb cannot change its size.
    void announceRootSize(std::uint16_t width, std::uint16_t height);

    // Waits until the server has handled every request sent so far.
    void sync();

private:
    using Deadline = std::chrono::steady_clock::time_point;
    // Throw std::runtime_error when nothing fitting comes by `deadline`.
    void waitForEvent(std::uint8_t type, xcb_window_t window);
    XcbReply<xcb_generic_event_t> nextEvent(Deadline deadline);

    TestConnection test_;
    xcb_connection_t* connection_ = nullptr;
    const xcb_screen_t* screen_ = nullptr;
};

// The rectangle of pixels of `picture` that are not `argb`, as (x, y, w, h)
// in picture coordinates; empty when every pixel is `argb`.
Rect areaNotOfColour(const Picture& picture, std::uint32_t argb);

// Counts the pixels of `picture` that are exactly `argb`.
std::int64_t countColour(const Picture& picture, std::uint32_t argb);

// Runs a command and gives its standard output; throws when it fails.
std::string runCommand(const std::string& command);

} // namespace tessagrab::testing
