#include "ScreenSettling.h"

#include "XcbOwnership.h"

#include <QGuiApplication>
#include <QRegion>
#include <QWidget>

#include <xcb/damage.h>

#include <poll.h>

namespace {

using Clock = std::chrono::steady_clock;

// Takes ownership of a reply that libxcb allocated (null stays null).
template <typename Reply>
tessagrab::XcbReply<Reply> own(Reply* reply)
{
    return tessagrab::XcbReply<Reply>(reply);
}

using RootDamage = tessagrab::XidHolder<xcb_damage_damage_t, xcb_damage_destroy>;

// The root's child that holds `window`: the window manager's frame, or the
// window itself when nothing reparented it. XCB_WINDOW_NONE on failure.
xcb_window_t topLevelAncestor(xcb_connection_t* connection, xcb_window_t window)
{
    for (;;) {
        const auto tree = own(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
        if (!tree)
            return XCB_WINDOW_NONE;
        if (tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE)
            return window;
        window = tree->parent;
    }
}

// Waits for the frame's unmap, then for damage that covers `uncovered`.
bool waitForRepaint(xcb_connection_t* connection, xcb_window_t frame, const QRegion& uncovered,
                    std::uint8_t damageNotify, Clock::time_point deadline)
{
    bool frameUnmapped = false;
    QRegion left = uncovered;
    const int fd = xcb_get_file_descriptor(connection);
    for (;;) {
        while (const auto event = own(xcb_poll_for_event(connection))) {
            const auto type = event->response_type & 0x7f;
            if (type == XCB_UNMAP_NOTIFY
                && reinterpret_cast<xcb_unmap_notify_event_t*>(event.get())->window == frame) {
                frameUnmapped = true;
            } else if (type == XCB_DESTROY_NOTIFY
                       && reinterpret_cast<xcb_destroy_notify_event_t*>(event.get())->window == frame) {
                frameUnmapped = true;
            } else if (damageNotify != 0 && type == damageNotify && frameUnmapped) {
                // Events on one connection come in the server's order, so
                // damage after the unmap is drawing into the uncovered area.
                const auto& area = reinterpret_cast<xcb_damage_notify_event_t*>(event.get())->area;
                left -= QRect(area.x, area.y, area.width, area.height);
            }
        }
        if (frameUnmapped && left.isEmpty())
            return true;
        if (xcb_connection_has_error(connection))
            return false;
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (wait.count() <= 0)
            return false;
        pollfd readable{fd, POLLIN, 0};
        poll(&readable, 1, static_cast<int>(wait.count()));
    }
}

} // namespace

bool hideUntilUncovered(QWidget& window, std::chrono::milliseconds bound)
{
    const auto deadline = Clock::now() + bound;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !window.isVisible() || !window.internalWinId()) {
        window.hide();
        return true;
    }

    const settling::OwnConnection connection;
    xcb_connection_t* c = connection.get();
    if (connection.hasError()) {
        window.hide();
        return false;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t frame = topLevelAncestor(c, static_cast<xcb_window_t>(window.internalWinId()));
    const auto geometry = own(xcb_get_geometry_reply(c, xcb_get_geometry(c, frame), nullptr));
    const auto attributes = own(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, frame), nullptr));
    if (!geometry || !attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
        window.hide();
        return true;
    }

    // Ask for the frame's unmap and for the root's damage before the window
    // is hidden, so that neither can be missed.
    const std::uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, frame, XCB_CW_EVENT_MASK, &structure);
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c, &xcb_damage_id);
    const bool hasDamage = damage && damage->present;
    RootDamage rootDamage;
    QRegion uncovered;
    if (hasDamage) {
        own(xcb_damage_query_version_reply(
            c, xcb_damage_query_version(c, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION), nullptr));
        rootDamage = RootDamage(c, xcb_generate_id(c));
        xcb_damage_create(c, rootDamage.get(), screen->root, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        const int border = 2 * geometry->border_width;
        uncovered = QRegion(geometry->x, geometry->y, geometry->width + border, geometry->height + border)
                        .intersected(QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels));
    }
    settling::roundTrip(c);

    window.hide();
    settling::roundTrip(x11->connection());

    // Without DAMAGE the uncovered region stays empty: only the unmap is waited for.
    const auto damageNotify = static_cast<std::uint8_t>(hasDamage ? damage->first_event + XCB_DAMAGE_NOTIFY : 0);
    return waitForRepaint(c, frame, uncovered, damageNotify, deadline);
}
