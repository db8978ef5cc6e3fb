/*
 * Wraps handlers so that a triggered signal reaches them through runCommand.
 */
#include "CommandConnection.h"

#include <ScreenSettling.h>

#include <frmMain.h>

#include <QAction>
#include <QMenu>

void runCommand(frmMain& window, const std::function<void()>& handler)
{
    window.guard().run([&] {
        // Inside the guard too, so an exception from settling is treated like one from the
        // handler.
        settleScreen(window);
        handler();
    });
}

void connectCommand(frmMain& window, QAction* item, QObject* receiver, std::function<void()> handler)
{
    // The lambda owns the handler but only refers to `window`, which must outlive the connection.
    QObject::connect(item, &QAction::triggered, receiver,
                     [&window, handler = std::move(handler)] { runCommand(window, handler); });
}

void connectCommand(frmMain& window, QMenu* menu, QObject* receiver,
                    std::function<void(const QAction& entry)> handler)
{
    QObject::connect(menu, &QMenu::triggered, receiver,
                     [&window, handler = std::move(handler)](QAction* entry) {
                         runCommand(window, [&] { handler(*entry); });
                     });
}
