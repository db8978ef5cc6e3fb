#include "ScreenSettling.h"

#include "XcbOwnership.h"

#include <QGuiApplication>
#include <QWidget>

bool displayReachable()
{
    return !settling::OwnConnection().hasError();
}

void useX11Platform()
{
    qputenv("QT_QPA_PLATFORM", "xcb");
}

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
    waitUntilDrawn();
}

void waitUntilDrawn()
{
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (xcb_connection_t* connection = x11 ? x11->connection() : nullptr)
        settling::roundTrip(connection);
}
