#pragma once

// The library's reply and XID holders (XcbReply, XidHolder).
#include "x11/XcbHandles.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tessagrab::testing {

// A test's own connection to an X server, with its first screen: what the
// tests use to make windows of known pixels, read pixels and properties
// back, and wait for events. Closed when the object goes.
class TestConnection {
public:
    // Connects to `displayName` (empty: $DISPLAY). Throws std::runtime_error
    // when the server cannot be reached.
    explicit TestConnection(const std::string& displayName = {});

    xcb_connection_t* get() const { return connection_.get(); }
    const xcb_screen_t& screen() const { return *screen_; }
    xcb_window_t root() const { return screen_->root; }

    // Waits until the server has handled every request sent before.
    void sync() const;

    // The atom of `name`, interned. Throws std::runtime_error on failure.
    xcb_atom_t atom(const std::string& name) const;

    // 0xRRGGBB of every pixel of the root's rectangle, row by row, on a
    // 24- or 32-bit screen. Throws std::runtime_error when GetImage fails.
    std::vector<std::uint32_t> rootPixels(int x, int y, int width, int height) const;

    // The next event, once one comes within `timeout`; null when none does
    // or the connection broke.
    XcbReply<xcb_generic_event_t> nextEvent(std::chrono::milliseconds timeout) const;

private:
    struct Disconnect {
        void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
    };
    std::unique_ptr<xcb_connection_t, Disconnect> connection_;
    const xcb_screen_t* screen_ = nullptr;
};

} // namespace tessagrab::testing
