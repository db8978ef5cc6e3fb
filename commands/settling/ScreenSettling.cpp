#include "ScreenSettling.h"

#include "XcbOwnership.h"

#include <QApplication>
#include <QBackingStore>
#include <QRegion>
#include <QWidget>
#include <QWindow>

bool displayReachable()
{
    return !settling::OwnConnection().hasError();
}

void useX11Platform()
{
    qputenv("QT_QPA_PLATFORM", "xcb");
}

namespace {

// Where popups (menus, the toolbar's drop-down) that have been open and are
// closed now lay over `window`, in its coordinates. Never-opened menus do
// not count: Qt marks a widget's first explicit show.
QRegion closedPopupsOver(const QWidget& window)
{
    QRegion covered;
    for (const QWidget* popup : QApplication::topLevelWidgets())
        if (popup->windowType() == Qt::Popup && !popup->isVisible() &&
            popup->testAttribute(Qt::WA_WState_ExplicitShowHide)) {
            const QRect global = popup->frameGeometry();
            covered += QRect(window.mapFromGlobal(global.topLeft()), global.size()) & window.rect();
        }
    return covered;
}

} // namespace

void settleScreen(QWidget& window)
{
    // Paint what is due: a menu title that is no longer highlighted, say.
    QCoreApplication::sendPostedEvents(&window, QEvent::UpdateRequest);
    // A closed menu leaves its image on the screen until the window's
    // pixels are put back there; Qt's backing store still holds them, so
    // putting them back needs no repaint.
    const QRegion covered = closedPopupsOver(window);
    QBackingStore* store = window.backingStore();
    if (!covered.isEmpty() && store && window.windowHandle())
        store->flush(covered, window.windowHandle());
    waitUntilDrawn();
}

void waitUntilDrawn()
{
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (xcb_connection_t* connection = x11 ? x11->connection() : nullptr)
        settling::roundTrip(connection);
}
