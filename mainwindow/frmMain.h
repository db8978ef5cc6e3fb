#pragma once

#include "ErrorGuard.h"

#include <tessagrab/CaptureComponent.h>

#include <QMainWindow>

#include <array>
#include <functional>
#include <memory>

class OptionsPanel;
class PictureBox;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QToolBar;
class QToolButton;

namespace tessagrab {
class WindowSizing;
}

// The program's only window: the menus, the toolbar with its drop-down button
// and the options panel, and the picture area under them.
//
// Built invisible and without a component; LoadAndShow() runs the load step
// (create the component, fill the options panel, set the title) and only then
// shows the window. The capture commands are connected from outside: this
// window offers its component, its controls and its guard.
class frmMain : public QMainWindow {
    Q_OBJECT
public:
    using ComponentFactory = std::function<std::unique_ptr<tessagrab::CaptureComponent>()>;

    frmMain(ComponentFactory createComponent, ErrorGuard& guard);
    ~frmMain() override;

    // The load step, under the guard, then the window shown centred on its
    // screen. False, with the window never shown, when the load step failed.
    bool LoadAndShow();

    // The load step: create the component, fill the options panel, set the
    // title from the component's version. Throws when a step fails.
    void Load();
    void FillOptionsPanel();

    // The component, from the load step on. Throws std::logic_error before.
    tessagrab::CaptureComponent& component();
    ErrorGuard& guard() { return guard_; }

    void mnuFileExit_Click();
    // The resize step: holds the outer size at its minimum except while
    // minimised, and stretches Picture1 to the window's height.
    void MDIForm_Resize();

    QToolBar* Toolbar1 = nullptr;
    QToolButton* CaptureImageButton = nullptr; // the toolbar's one button
    QMenu* CaptureImageMenu = nullptr;         // its drop-down entries, the key in each one's data
    OptionsPanel* Frame1 = nullptr;
    std::array<QLabel*, 5> Label1{};
    QLineEdit* Text1 = nullptr;
    QCheckBox* Check1 = nullptr;
    QCheckBox* Check2 = nullptr;
    QCheckBox* Check3 = nullptr;
    QCheckBox* Check4 = nullptr;
    PictureBox* Picture1 = nullptr;
    QLabel* Label2 = nullptr;

    QAction* mnuFileExit = nullptr;
    QAction* mnuFullScreen = nullptr;
    QAction* mnuActive = nullptr;
    QAction* mnuArea = nullptr;
    QAction* mnuAreadesktop = nullptr;
    QAction* mnuAreawindow = nullptr;
    QAction* mnubyhwnd = nullptr;
    QAction* mnuregionbyhwnd = nullptr;
    QAction* mnuregionbyhwndx = nullptr;
    QAction* mnuAreadesktopx = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void createMenus();
    void createToolbar();
    void createPictureArea();
    void arrangeTabOrder();
    void centreOnScreen();
    void centreFrameOnce();

    ComponentFactory createComponent_;
    ErrorGuard& guard_;
    std::unique_ptr<tessagrab::CaptureComponent> component_;
    std::unique_ptr<tessagrab::WindowSizing> sizing_;
    bool frameCentred_ = false;
};

// "Tessagrab ActiveX dll V" + version + the fixed rest. Throws ConversionError
// for a version that is neither text nor empty.
QString windowTitleFor(const tessagrab::Variant& version);
