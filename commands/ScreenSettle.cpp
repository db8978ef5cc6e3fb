#include "ScreenSettle.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

void settleScreen(QWidget& window)
{
    // A repaint of the window alone redraws only the window's own pixels:
    // Qt leaves what its opaque children cover (the picture area) as it is in
    // the backing store, and the X server keeps the menu's image there. So
    // every child is marked first, and the repaint draws and sends them all.
    for (QWidget* child : window.findChildren<QWidget*>())
        if (!child->isWindow() && child->isVisible())
            child->update();
    window.repaint();

    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    // Any request with a reply will do; the reply comes after everything sent before it.
    const std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> reply(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr), &std::free);
}
