/*
 * Runs two series of captures that shift the region through the component's own properties. Each
 * series writes its presets, then moves, captures and hands on the result in every round, and at
 * the end switches the region off. The desktop series works only on the component and the callback
 * it is given; its menu handler adds the display and the restoring of sound and delay.
 */
#include "RepeatedCommands.h"

#include "CommandConnection.h"
#include "DisplayStep.h"
#include "WindowHandle.h"

#include <DelayText.h>
#include <frmMain.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QToolBar>

using tessagrab::Variant;

RepeatedCommands::RepeatedCommands(frmMain& window) : QObject(&window), window_(window)
{
    connectCommand(window, window.mnuregionbyhwndx, this, [this] { mnuregionbyhwndx_Click(); });
    connectCommand(window, window.mnuAreadesktopx, this, [this] { mnuAreadesktopx_Click(); });
}

tessagrab::CaptureComponent& RepeatedCommands::component()
{
    return window_.component();
}

void RepeatedCommands::mnuregionbyhwndx_Click()
{
    auto& c = component();
    c.RegionLeft(Variant::int16(10));
    c.RegionTop(Variant::int16(5));
    c.RegionWidth(Variant::int16(100));
    c.RegionHeight(Variant::int16(30));
    c.UseRegion(Variant::boolean(true));
    c.Delay(Variant::int16(20));
    c.PlaySound(Variant::boolean(false));
    for (int capture = 1; capture <= captures; ++capture) {
        // Moves before capturing, so the preset 10 itself is not used: the first round gives 10 +
        // 5 = 15, the last 10 + 100 * 5 = 510.
        c.RegionLeft(c.RegionLeft() + Variant::int16(5));
        // Asked for in each round, so every capture gets the id that the toolbar has at that
        // moment.
        tessagrab::WindowHandle toolbar = windowHandleOf(*window_.Toolbar1);
        displayPicture(*window_.Picture1, c.CaptureWindow(toolbar));
    }
    c.UseRegion(Variant::boolean(false));
    restoreSoundAndDelay();
}

void RepeatedCommands::mnuAreadesktopx_Click()
{
    desktopRegionSeries(component(), [this](const Variant& result) { displayPicture(*window_.Picture1, result); });
    restoreSoundAndDelay();
}

void RepeatedCommands::desktopRegionSeries(tessagrab::CaptureComponent& c,
                                           const std::function<void(const Variant& result)>& take)
{
    // An earlier run leaves the edges at 210, 220, so the start must be written each time.
    c.RegionLeft(Variant::int16(10));
    c.RegionTop(Variant::int16(20));
    c.RegionWidth(Variant::int16(200));
    c.RegionHeight(Variant::int16(250));
    c.UseRegion(Variant::boolean(true));
    c.Delay(Variant::int16(0));
    c.PlaySound(Variant::boolean(false));
    for (int capture = 1; capture <= captures; ++capture) {
        // Both edges move by 2, so the region slides diagonally at constant size.
        c.RegionLeft(c.RegionLeft() + Variant::int16(2));
        c.RegionTop(c.RegionTop() + Variant::int16(2));
        take(c.CaptureDesktop());
    }
    c.UseRegion(Variant::boolean(false));
}

// Takes the values from the controls, not from what the component held before the run, so a
// setting made by other means is replaced.
void RepeatedCommands::restoreSoundAndDelay()
{
    // A check box reads as true only when its value is 1, checked.
    component().PlaySound(Variant::boolean(window_.Check1->checkState() == Qt::Checked));
    component().Delay(Variant::real(DelayFromText(window_.Text1->text())));
}
