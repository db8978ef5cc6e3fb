#pragma once

#include <QObject>

#include <cstdint>

class frmMain;

namespace tessagrab {
class CaptureComponent;
}

// The first four commands of the "&AdvancedCapture" menu: a fixed region of
// the desktop or of the active window, the toolbar's own window by its
// handle, and a fixed region of that window. Each region command writes all
// four region values before it switches the region on, and switches it off
// again right after the picture is shown.
class RegionCommands : public QObject {
    Q_OBJECT
public:
    // Connects the four menu items of `window`, which owns the commands.
    explicit RegionCommands(frmMain& window);

    // "Desktop Region": 300 x 300 at 500, 200 of the desktop, with the main
    // window hidden (until the screen behind it has repainted) and shown again.
    void mnuAreadesktop_Click();
    // "Window Region": 200 x 350 at 200, 20 of the active window; ends by
    // showing the main window, which it never hid.
    void mnuAreawindow_Click();
    // "By hwnd": the whole toolbar window; writes nothing to the component.
    void mnubyhwnd_Click();
    // "Region By hwnd": 50 x 30 at 10, 5 of the toolbar window.
    void mnuregionbyhwnd_Click();

private:
    tessagrab::CaptureComponent& component();
    void writeRegion(std::int16_t left, std::int16_t top, std::int16_t width, std::int16_t height);

    frmMain& window_;
};
