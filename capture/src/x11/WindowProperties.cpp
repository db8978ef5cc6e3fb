/*
 * Turns raw property replies into typed values and computes window rectangles from them, without
 * contacting the server. Both parsers share one strict check of the reply, and both rectangle
 * functions share the removal of client-side shadows.
 */
#include "x11/WindowProperties.h"

namespace tessagrab {

namespace {

// The 32-bit values of `reply` when it is of `type` and holds exactly `count`.
const std::uint32_t* values32(const xcb_get_property_reply_t* reply, xcb_atom_t type, std::uint32_t count)
{
    // `value_len` counts 32-bit items and `length` 4-byte units of data; the product is widened so
    // that it can't wrap.
    if (reply == nullptr || reply->type != type || reply->format != 32 || reply->value_len != count ||
        static_cast<std::uint64_t>(reply->length) * 4 < std::uint64_t{count} * 4)
        return nullptr;
    // Points into the reply itself, so it is good only while the reply lives; both callers copy
    // the values out.
    return static_cast<const std::uint32_t*>(
        xcb_get_property_value(const_cast<xcb_get_property_reply_t*>(reply)));
}

Rect shrink(const Rect& rect, const FrameExtents& by)
{
    // Widened to signed 64 bits, so extents beyond the size give a negative width instead of
    // wrapping. A width of 500 with 26 on each side leaves 448.
    const Rect shrunk{rect.x + by.left, rect.y + by.top,
                      rect.width - std::int64_t{by.left} - by.right,
                      rect.height - std::int64_t{by.top} - by.bottom};
    // Shadows wider than the window itself are nonsense; keep the window.
    return shrunk.isEmpty() ? rect : shrunk;
}

} // namespace

std::optional<xcb_window_t> parseWindowProperty(const xcb_get_property_reply_t* reply)
{
    // An id of 0 is passed on as a value; activeWindow tests for it.
    if (const std::uint32_t* values = values32(reply, XCB_ATOM_WINDOW, 1))
        return values[0];
    return std::nullopt;
}

std::optional<FrameExtents> parseFrameExtents(const xcb_get_property_reply_t* reply)
{
    if (const std::uint32_t* v = values32(reply, XCB_ATOM_CARDINAL, 4))
        return FrameExtents{v[0], v[1], v[2], v[3]};
    return std::nullopt;
}

Rect clientWindowRect(const Rect& client, const std::optional<FrameExtents>& gtkFrame)
{
    return gtkFrame ? shrink(client, *gtkFrame) : client;
}

Rect outerWindowRect(const Rect& client, const Rect& frame, bool reparented,
                     const std::optional<FrameExtents>& netFrame,
                     const std::optional<FrameExtents>& gtkFrame)
{
    // The frame's margins around the client window.
    std::int64_t left = 0, right = 0, top = 0, bottom = 0;
    // A real frame is measured and wins over `netFrame`. A client at x 105 in a frame at x 100 has
    // a left margin of 5.
    if (reparented) {
        left = client.x - frame.x;
        top = client.y - frame.y;
        right = frame.right() - client.right();
        bottom = frame.bottom() - client.bottom();
    } else if (netFrame) {
        left = netFrame->left;
        right = netFrame->right;
        top = netFrame->top;
        bottom = netFrame->bottom;
    }
    // Margins are measured from the full client but laid around its visible part.
    const Rect visible = clientWindowRect(client, gtkFrame);
    return {visible.x - left, visible.y - top, visible.width + left + right,
            visible.height + top + bottom};
}

} // namespace tessagrab
