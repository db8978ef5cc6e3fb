#pragma once

#include "pixels/PixelFormat.h"
#include "x11/ShmSegment.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace tessagrab {

// The component's own connection to the X server, with what it learnt once
// at the start: the screen, which extensions are there, the pixel formats.
class XcbConnection {
public:
    // Connects to `displayName` (null: $DISPLAY). Throws CaptureFailure when
    // the display cannot be opened.
    explicit XcbConnection(const char* displayName);
    ~XcbConnection();
    XcbConnection(const XcbConnection&) = delete;
    XcbConnection& operator=(const XcbConnection&) = delete;

    xcb_connection_t* get() const { return connection_; }
    const xcb_screen_t& screen() const { return *screen_; }
    xcb_window_t root() const { return screen_->root; }

    // MIT-SHM is there and shared memory works with this server: a test
    // segment was attached and reached (a remote display, or one in another
    // IPC namespace, has the extension but cannot share our memory).
    bool hasSharedMemory() const { return sharedMemory_; }
    // What makes this connection's segments, while hasSharedMemory().
    const ShmSegmentMaker& shmSegments() const { return shmSegments_; }
    // XFixes, for the pointer's image.
    bool hasXFixes() const { return xfixes_; }

    // The layout of `visual`'s pixels; null for a visual the server did not list.
    const VisualFormat* visualFormat(xcb_visualid_t visual) const;
    // True when the server sends images least significant byte first.
    bool imageLsbFirst() const;

    // Frees whatever events and errors of unchecked requests have queued up,
    // so that they do not pile up on a connection nobody reads events from.
    void discardQueuedEvents() const;

private:
    void probeExtensions();
    void chooseSharedMemory(bool serverTakesFds);
    void collectVisualFormats();

    xcb_connection_t* connection_ = nullptr;
    const xcb_screen_t* screen_ = nullptr;
    bool sharedMemory_ = false;
    ShmSegmentMaker shmSegments_;
    bool xfixes_ = false;
    std::vector<std::pair<xcb_visualid_t, VisualFormat>> visualFormats_;
};

} // namespace tessagrab
