/*
 * Finds where windows lie and which one is active by asking the X server. Requests that don't
 * depend on each other are sent together and their replies collected afterwards, so that a batch
 * waits for one round trip. Placing a top-level window combines its geometry, its parent and its
 * frame properties, then leaves the arithmetic to the rectangle functions of WindowProperties.
 * Climbing to a top-level ancestor can't be batched, since each step needs the parent from the
 * reply before.
 */
#include "x11/WindowGeometry.h"

#include "core/CaptureFailure.h"
#include "x11/WindowProperties.h"
#include "x11/XcbAtoms.h"
#include "x11/XcbConnection.h"
#include "x11/XcbHandles.h"

#include <optional>

namespace tessagrab {

namespace {

// The requests behind WindowFacts, so that callers can send more along.
struct FactsCookies {
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t origin;
    xcb_get_geometry_cookie_t rootGeometry;
};

FactsCookies sendFacts(xcb_connection_t* c, xcb_window_t root, xcb_window_t window)
{
    // Translating the window's own (0, 0) gives its origin in root coordinates whatever its depth
    // in the tree; the plain geometry is relative to the parent.
    return {xcb_get_window_attributes(c, window), xcb_get_geometry(c, window),
            xcb_translate_coordinates(c, window, root, 0, 0), xcb_get_geometry(c, root)};
}

[[noreturn]] void noSuchWindow(xcb_window_t window, const xcb_generic_error_t* error)
{
    // No reply and no error means that the connection itself failed, so the window isn't blamed
    // for it.
    if (error == nullptr)
        throw CaptureFailure(errorName(error));
    throw CaptureFailure("there is no window " + windowIdText(window));
}

WindowFacts takeFacts(xcb_connection_t* c, xcb_window_t window, const FactsCookies& cookies)
{
    // All four replies are taken before any is checked, so that a throw leaves none of them
    // waiting in the connection.
    XcbError attributesError, geometryError, originError, rootError;
    auto attributes = takeReply(xcb_get_window_attributes_reply, c, cookies.attributes, attributesError);
    auto geometry = takeReply(xcb_get_geometry_reply, c, cookies.geometry, geometryError);
    auto origin = takeReply(xcb_translate_coordinates_reply, c, cookies.origin, originError);
    auto root = takeReply(xcb_get_geometry_reply, c, cookies.rootGeometry, rootError);
    if (!root)
        throw CaptureFailure("cannot read the size of the screen: " + errorName(rootError.get()));
    if (!attributes)
        noSuchWindow(window, attributesError.get());
    if (!geometry)
        noSuchWindow(window, geometryError.get());
    if (!origin)
        noSuchWindow(window, originError.get());

    WindowFacts facts;
    facts.inside = {origin->dst_x, origin->dst_y, geometry->width, geometry->height};
    // X counts width and height without the border, and the translated origin lies inside it. With
    // a border of 2, a window at (100, 50) of 640x480 becomes (98, 48) of 644x484.
    const std::int64_t border = geometry->border_width;
    facts.withBorder = {facts.inside.x - border, facts.inside.y - border,
                        facts.inside.width + 2 * border, facts.inside.height + 2 * border};
    facts.screen = {0, 0, root->width, root->height};
    // Viewable means that the window and all its ancestors are mapped; a mapped window in an
    // unmapped parent doesn't count.
    facts.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    return facts;
}

xcb_get_property_cookie_t askProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                      xcb_atom_t type, std::uint32_t length)
{
    // The length is in 32-bit units, so 1 reads one window id and 4 reads four extents; the 0
    // after the connection leaves the property in place.
    return xcb_get_property(c, 0, window, property, type, 0, length);
}

XcbReply<xcb_get_property_reply_t> takeProperty(xcb_connection_t* c, xcb_get_property_cookie_t cookie)
{
    XcbError error;  // a missing window reads as a missing property
    return takeReply(xcb_get_property_reply, c, cookie, error);
}

} // namespace

WindowFacts windowFacts(const XcbConnection& connection, xcb_window_t window)
{
    xcb_connection_t* c = connection.get();
    return takeFacts(c, window, sendFacts(c, connection.root(), window));
}

xcb_window_t activeWindow(const XcbConnection& connection, const XcbAtoms& atoms)
{
    xcb_connection_t* c = connection.get();
    const xcb_window_t root = connection.root();
    // Focus is asked for along with the properties, so the fallback below needs no further wait
    // for it.
    const auto checkCookie = askProperty(c, root, atoms[XcbAtoms::NetSupportingWmCheck], XCB_ATOM_WINDOW, 1);
    const auto activeCookie = askProperty(c, root, atoms[XcbAtoms::NetActiveWindow], XCB_ATOM_WINDOW, 1);
    const auto focusCookie = xcb_get_input_focus(c);

    const auto check = parseWindowProperty(takeProperty(c, checkCookie).get());
    const auto active = takeProperty(c, activeCookie);
    XcbError focusError;
    const auto focus = takeReply(xcb_get_input_focus_reply, c, focusCookie, focusError);

    // A live manager's check window points at itself (EWMH, _NET_SUPPORTING_WM_CHECK);
    // a stale one left by a manager that has gone does not.
    bool managerPublishes = false;
    if (check) {
        const auto self = parseWindowProperty(
            takeProperty(c, askProperty(c, *check, atoms[XcbAtoms::NetSupportingWmCheck], XCB_ATOM_WINDOW, 1)).get());
        // `check` holds a value here, so an unreadable `self` compares unequal. An absent
        // _NET_ACTIVE_WINDOW comes back with type None, which leads to the focus instead.
        managerPublishes = self == check && active && active->type == XCB_ATOM_WINDOW;
    }
    if (managerPublishes) {
        // Once a live manager publishes the property, an id of None is its answer and ends in a
        // failure; the focus isn't consulted.
        const auto window = parseWindowProperty(active.get());
        if (!window || *window == XCB_WINDOW_NONE)
            throw CaptureFailure("there is no active window (the window manager reports none)");
        return *window;
    }

    if (!focus)
        throw CaptureFailure("cannot read the input focus: " + errorName(focusError.get()));
    if (focus->focus == XCB_WINDOW_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT ||
        focus->focus == root)
        throw CaptureFailure("there is no active window (no window has the input focus)");
    // The focus often sits on a child deep inside an application's window, hence the climb.
    return topLevelAncestor(connection, focus->focus);
}

xcb_window_t topLevelAncestor(const XcbConnection& connection, xcb_window_t window)
{
    xcb_connection_t* c = connection.get();
    const xcb_window_t root = connection.root();
    // One round trip for each level. For a client inside a frame on the root, the first reply
    // names the frame, the second the root, and the frame is returned. Only the root has no
    // parent, so it returns itself.
    for (xcb_window_t current = window;;) {
        XcbError error;
        auto tree = takeReply(xcb_query_tree_reply, c, xcb_query_tree(c, current), error);
        if (!tree)
            noSuchWindow(current, error.get());
        if (tree->parent == root || tree->parent == XCB_WINDOW_NONE)
            return current;
        current = tree->parent;
    }
}

TopLevelPlacement placeTopLevel(const XcbConnection& connection, const XcbAtoms& atoms, xcb_window_t client)
{
    xcb_connection_t* c = connection.get();
    const xcb_window_t root = connection.root();

    // Seven requests go out here before the first wait: four for the facts, then the tree and the
    // two extents.
    const FactsCookies factsCookies = sendFacts(c, root, client);
    const auto treeCookie = xcb_query_tree(c, client);
    const auto netCookie = askProperty(c, client, atoms[XcbAtoms::NetFrameExtents], XCB_ATOM_CARDINAL, 4);
    const auto gtkCookie = askProperty(c, client, atoms[XcbAtoms::GtkFrameExtents], XCB_ATOM_CARDINAL, 4);

    XcbError treeError;
    std::optional<WindowFacts> facts;
    try {
        facts = takeFacts(c, client, factsCookies);
    } catch (...) {
        // takeFacts has already collected its own four replies when it throws; these three would
        // otherwise stay queued in the connection.
        xcb_discard_reply(c, treeCookie.sequence);
        xcb_discard_reply(c, netCookie.sequence);
        xcb_discard_reply(c, gtkCookie.sequence);
        throw;
    }
    auto tree = takeReply(xcb_query_tree_reply, c, treeCookie, treeError);
    // A missing or malformed property gives an empty optional, not a failure. Both are taken
    // before the tree is checked, so no reply is left behind.
    const auto netFrame = parseFrameExtents(takeProperty(c, netCookie).get());
    const auto gtkFrame = parseFrameExtents(takeProperty(c, gtkCookie).get());
    if (!tree)
        noSuchWindow(client, treeError.get());
    if (!facts->viewable)
        throw CaptureFailure("the window " + windowIdText(client) + " is not viewable");

    Rect frame = facts->withBorder;
    bool reparented = false;
    // A parent other than the root means that the window sits inside a frame. The climb starts at
    // that parent, already known, and only this case costs more round trips.
    if (tree->parent != root && tree->parent != XCB_WINDOW_NONE) {
        const xcb_window_t frameWindow = topLevelAncestor(connection, tree->parent);
        frame = windowFacts(connection, frameWindow).withBorder;
        reparented = true;
    }
    // The client area starts from the rectangle without the X border, the outer one from that with
    // it.
    return {clientWindowRect(facts->inside, gtkFrame),
            outerWindowRect(facts->withBorder, frame, reparented, netFrame, gtkFrame), facts->screen};
}

} // namespace tessagrab
