#include "WaitFeedback.h"

#include <ScreenSettling.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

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
    // What the repaint sent is on the screen before the capture comes.
    waitUntilDrawn();
}

void WaitFeedback::endBusy()
{
    if (!busy_)
        return;
    busy_ = false;
    QObject::disconnect(idle_);
    QGuiApplication::restoreOverrideCursor();
}
