/*
 * Routes the menu items and the drop-down entries to three capture handlers by way of
 * connectCommand. The drop-down's handler calls the others directly, as it already runs inside
 * runCommand, so the screen settles once for each choice.
 */
#include "CaptureCommands.h"

#include "CommandConnection.h"
#include "DisplayStep.h"

#include <frmMain.h>

#include <QAction>

CaptureCommands::CaptureCommands(frmMain& window) : QObject(&window), window_(window)
{
    // The lambdas hold `this`, which is also the receiver, so the connections end before the
    // pointer goes stale.
    connectCommand(window, window.mnuFullScreen, this, [this] { mnuFullScreen_Click(); });
    connectCommand(window, window.mnuActive, this, [this] { mnuActive_Click(); });
    connectCommand(window, window.mnuArea, this, [this] { mnuArea_Click(); });
    connectCommand(window, window.CaptureImageMenu, this,
                   [this](const QAction& entry) { Toolbar1_ButtonMenuClick(entry); });
}

tessagrab::CaptureComponent& CaptureCommands::component()
{
    return window_.component();
}

void CaptureCommands::mnuFullScreen_Click()
{
    component().CaptureDesktop(); // its value goes unread
    displayPicture(*window_.Picture1, component().CapturedPicture());
}

void CaptureCommands::mnuActive_Click()
{
    displayPicture(*window_.Picture1, component().CaptureActiveWindow());
    window_.show();
}

void CaptureCommands::mnuArea_Click()
{
    displayPicture(*window_.Picture1, component().CaptureArea());
}

void CaptureCommands::Toolbar1_ButtonMenuClick(const QAction& entry)
{
    // An entry without data gives an empty key, which matches none below.
    const QString key = entry.data().toString();
    if (key == QLatin1String("Desktop"))
        mnuFullScreen_Click();
    else if (key == QLatin1String("Active"))
        mnuActive_Click();
    else if (key == QLatin1String("Area"))
        mnuArea_Click();
}
