#pragma once

#include "pixels/PixelFormat.h"
#include "x11/ShmSegment.h"
#include "x11/XcbAtoms.h"

#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tessagrab {

// A connection to the X server, with what it learnt once at the start: the
// screen, the pixel formats, and, as far as its use needs them, the atoms
// and which extensions are there. It waits at most once at the start, for
// everything it asked together.
class XcbConnection {
public:
    // What the connection is for. Only one that takes pictures asks for
    // MIT-SHM and XFixes and proves shared memory; the clipboard's needs the
    // atoms; the bell's neither.
    struct Uses {
        bool pictures = false;
        bool atoms = false;
    };

    // Connects to `displayName` (null: $DISPLAY). Throws CaptureFailure when
    // the display cannot be opened or an atom cannot be interned.
    XcbConnection(const char* displayName, Uses uses);
    // A connection for neither.
    explicit XcbConnection(const char* displayName) : XcbConnection(displayName, Uses{}) {}
    ~XcbConnection();
    XcbConnection(const XcbConnection&) = delete;
    XcbConnection& operator=(const XcbConnection&) = delete;

    xcb_connection_t* get() const { return connection_.get(); }
    const xcb_screen_t& screen() const { return *screen_; }
    xcb_window_t root() const { return screen_->root; }

    // The atoms, on a connection made to use them (std::logic_error otherwise).
    const XcbAtoms& atoms() const;

    // MIT-SHM is there and shared memory works with this server: a test
    // segment was attached and reached (a remote display, or one in another
    // IPC namespace, has the extension but cannot share our memory).
    //
    // The extensions' versions are asked at the start but read, and the
    // test made, only when this or hasXFixes() is first called (on any
    // thread; the others wait for it): by a capture, or by the segment
    // pool's thread, not by a program that is starting up.
    bool hasSharedMemory() const;
    // Whether hasSharedMemory() can be true: MIT-SHM is there. Asks nothing.
    bool mayHaveSharedMemory() const { return shmVersion_.has_value(); }
    // What makes this connection's segments, while hasSharedMemory().
    const ShmSegmentMaker& shmSegments() const;
    // XFixes, for the pointer's image.
    bool hasXFixes() const;

    // The layout of `visual`'s pixels; null for a visual the server did not list.
    const VisualFormat* visualFormat(xcb_visualid_t visual) const;
    // True when the server sends images least significant byte first.
    bool imageLsbFirst() const;

    // Frees whatever events and errors of unchecked requests have queued up,
    // so that they do not pile up on a connection nobody reads events from.
    void discardQueuedEvents() const;

private:
    void askExtensions(const std::optional<XcbAtoms::Cookies>& atoms);
    void settleExtensions() const;
    void collectVisualFormats();

    struct Disconnect {
        void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
    };
    // Disconnects also when the constructor throws.
    std::unique_ptr<xcb_connection_t, Disconnect> connection_;
    const xcb_screen_t* screen_ = nullptr;
    std::optional<XcbAtoms> atoms_;
    std::vector<std::pair<xcb_visualid_t, VisualFormat>> visualFormats_;

    // The versions asked at the start; read, and shared memory tested, once.
    std::optional<xcb_shm_query_version_cookie_t> shmVersion_;
    std::optional<xcb_xfixes_query_version_cookie_t> xfixesVersion_;
    mutable std::once_flag extensionsSettled_;
    mutable bool sharedMemory_ = false;
    mutable ShmSegmentMaker shmSegments_;
    mutable bool xfixes_ = false;
    mutable bool systemVAttached_ = false;  // the server may still hold a System V segment of ours
};

} // namespace tessagrab
