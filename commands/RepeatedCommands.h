#pragma once

#include <QObject>

#include <functional>

class frmMain;

namespace tessagrab {
class CaptureComponent;
class Variant;
}

// The last two commands of the "&AdvancedCapture" menu: one hundred region
// captures in a row, the region moved before each one. Every step starts from
// the edge that the component gives back at that moment, so the first
// capture already uses the moved region. Afterwards the region is switched
// off and the sound and the delay are set back from the options panel.
// The run does not yield to the event loop.
class RepeatedCommands : public QObject {
    Q_OBJECT
public:
    // Connects the two menu items of `window`, which owns the commands.
    explicit RepeatedCommands(frmMain& window);

    // "Region By hwnd xtimes ": 100 x 30 of the toolbar window, from left 15
    // to 510 in steps of 5, top 5; a delay of 20 ms during the run.
    void mnuregionbyhwndx_Click();
    // "Desktop Region xtimes": 200 x 250 of the desktop, from 12, 22 to
    // 210, 220 in steps of 2; no delay during the run.
    void mnuAreadesktopx_Click();

    static constexpr int captures = 100;

    // The component's part of "Desktop Region xtimes": its presets, the
    // captures, each result handed to `take`, and the region switched off.
    static void desktopRegionSeries(tessagrab::CaptureComponent& c,
                                    const std::function<void(const tessagrab::Variant& result)>& take);

private:
    tessagrab::CaptureComponent& component();
    // PlaySound from Check1, Delay from the number in Text1, as a double.
    void restoreSoundAndDelay();

    frmMain& window_;
};
