#pragma once

#include "core/Rect.h"

#include <xcb/xcb.h>

namespace tessagrab {

class XcbAtoms;
class XcbConnection;

// Where a window lies, asked of the server in one round trip.
struct WindowFacts {
    Rect inside;          // the window without its X border, in root coordinates
    Rect withBorder;      // the same with its border
    Rect screen;          // the root window, at (0, 0)
    bool viewable = false;
};

// Throws CaptureFailure "there is no window 0x..." when `window` names none.
WindowFacts windowFacts(const XcbConnection& connection, xcb_window_t window);

// The window the user works in: _NET_ACTIVE_WINDOW when a window manager
// publishes it (checked through _NET_SUPPORTING_WM_CHECK), else the
// top-level window of the input focus. Throws CaptureFailure when there is none.
xcb_window_t activeWindow(const XcbConnection& connection, const XcbAtoms& atoms);

// The ancestor of `window` whose parent is the root (the window itself when
// it is a top-level window).
xcb_window_t topLevelAncestor(const XcbConnection& connection, xcb_window_t window);

// A top-level client window: its client area, and the whole of it as the
// user sees it (the window manager's frame included, invisible client-side
// shadows left out), both in root coordinates.
struct TopLevelPlacement {
    Rect clientArea;
    Rect outer;
    Rect screen;
};

// Throws CaptureFailure when `client` names no window or is not viewable.
TopLevelPlacement placeTopLevel(const XcbConnection& connection, const XcbAtoms& atoms,
                                xcb_window_t client);

} // namespace tessagrab
