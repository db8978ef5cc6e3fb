#pragma once

#include "core/Rect.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>

namespace tessagrab {

// Margins around a window, in the order EWMH stores them.
struct FrameExtents {
    std::uint32_t left = 0;
    std::uint32_t right = 0;
    std::uint32_t top = 0;
    std::uint32_t bottom = 0;
    friend bool operator==(const FrameExtents&, const FrameExtents&) = default;
};

// A WINDOW property holding one window id; nothing when the reply is
// missing or of another type, format or length.
std::optional<xcb_window_t> parseWindowProperty(const xcb_get_property_reply_t* reply);

// A CARDINAL[4]/32 property such as _NET_FRAME_EXTENTS (left, right, top,
// bottom); nothing when the reply is missing or of another type, format or length.
std::optional<FrameExtents> parseFrameExtents(const xcb_get_property_reply_t* reply);

// Where a top-level window lies, as the user sees it. `client` is the
// client window and `frame` the ancestor whose parent is the root (the
// same rectangle when the window manager does not reparent), both in root
// coordinates with their X borders. `netFrame` (_NET_FRAME_EXTENTS) tells
// the frame of a manager that does not reparent; `gtkFrame`
// (_GTK_FRAME_EXTENTS) the client's own invisible shadows, which are left out.
Rect outerWindowRect(const Rect& client, const Rect& frame, bool reparented,
                     const std::optional<FrameExtents>& netFrame,
                     const std::optional<FrameExtents>& gtkFrame);

// The client area: the client window without its invisible shadows.
Rect clientWindowRect(const Rect& client, const std::optional<FrameExtents>& gtkFrame);

} // namespace tessagrab
