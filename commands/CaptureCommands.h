#pragma once

#include <QObject>

class QAction;
class frmMain;

namespace tessagrab {
class CaptureComponent;
}

// The three commands of the "&Capture" menu and the toolbar's drop-down
// entries, which run the same handlers by the entry's key. Each makes one
// capture call and shows the picture that comes back in Picture1.
class CaptureCommands : public QObject {
    Q_OBJECT
public:
    // Connects the menu items and the drop-down entries of `window`, which
    // owns the commands.
    explicit CaptureCommands(frmMain& window);

    // "&Desktop": shows CapturedPicture after the capture, not the value
    // CaptureDesktop returns.
    void mnuFullScreen_Click();
    // "&Active Window": ends by showing the window, visible or not.
    void mnuActive_Click();
    // "&Rectangular Area": the user marks the rectangle during the call.
    void mnuArea_Click();
    // Runs the command whose key ("Desktop", "Active", "Area": whole text,
    // case-sensitive) the chosen entry carries; any other key runs nothing.
    void Toolbar1_ButtonMenuClick(const QAction& entry);

private:
    tessagrab::CaptureComponent& component();

    frmMain& window_;
};
