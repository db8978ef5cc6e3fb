#include "WaitFeedback.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

// Waits until the X server has drawn what the repaint sent: any request with
// a reply will do, the reply comes after everything sent before it. Nothing
// without an X connection (offscreen).
void waitForServer()
{
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    const std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> reply(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr), &std::free);
}

} // namespace

WaitFeedback::~WaitFeedback()
{
    endBusy();
}

void WaitFeedback::whileWaiting()
{
    if (!busy_) {
        busy_ = true;
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
        // The event loop blocks for more events only once the command has
        // ended; the waits below never block.
        idle_ = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                                 qApp, [this] { endBusy(); });
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    waitForServer();
}

void WaitFeedback::endBusy()
{
    if (!busy_)
        return;
    busy_ = false;
    QObject::disconnect(idle_);
    QGuiApplication::restoreOverrideCursor();
}
