#pragma once

#include <functional>

class QAction;
class QMenu;
class QObject;
class frmMain;

// Runs a command that the user chose: under the window's error guard, after
// the screen has settled (see settleScreen). Every menu command goes through here.
void runCommand(frmMain& window, const std::function<void()>& handler);

// Connects a menu item to its handler, by way of runCommand. `receiver` ends
// the connection when it goes.
void connectCommand(frmMain& window, QAction* item, QObject* receiver, std::function<void()> handler);

// Connects a drop-down menu to a handler that gets the chosen entry, by way of runCommand.
void connectCommand(frmMain& window, QMenu* menu, QObject* receiver,
                    std::function<void(const QAction& entry)> handler);
