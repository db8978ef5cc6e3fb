/*
 * Captures fixed regions and the toolbar's window by setting up the component, making one capture
 * call and passing the result to displayPicture. The region is state kept in the component, not an
 * argument of the call, so the order matters: values, switch on, capture, switch off.
 */
#include "RegionCommands.h"

#include "CommandConnection.h"
#include "DisplayStep.h"
#include "WindowHandle.h"

#include <ScreenSettling.h>
#include <frmMain.h>

#include <QToolBar>

using tessagrab::Variant;

RegionCommands::RegionCommands(frmMain& window) : QObject(&window), window_(window)
{
    connectCommand(window, window.mnuAreadesktop, this, [this] { mnuAreadesktop_Click(); });
    connectCommand(window, window.mnuAreawindow, this, [this] { mnuAreawindow_Click(); });
    connectCommand(window, window.mnubyhwnd, this, [this] { mnubyhwnd_Click(); });
    connectCommand(window, window.mnuregionbyhwnd, this, [this] { mnuregionbyhwnd_Click(); });
}

tessagrab::CaptureComponent& RegionCommands::component()
{
    return window_.component();
}

// The values stay in the component after a command; each region command here writes all four
// again, so it doesn't depend on what the last one left.
void RegionCommands::writeRegion(std::int16_t left, std::int16_t top, std::int16_t width, std::int16_t height)
{
    component().RegionLeft(Variant::int16(left));
    component().RegionTop(Variant::int16(top));
    component().RegionWidth(Variant::int16(width));
    component().RegionHeight(Variant::int16(height));
}

void RegionCommands::mnuAreadesktop_Click()
{
    // The capture must show what lies behind the window, not the window.
    hideUntilUncovered(window_);
    // Covers x from 500 to 799 and y from 200 to 499.
    writeRegion(500, 200, 300, 300);
    component().UseRegion(Variant::boolean(true));
    displayPicture(*window_.Picture1, component().CaptureDesktop());
    component().UseRegion(Variant::boolean(false));
    // Comes after the capture call has returned, or the window could be in the picture again.
    window_.show();
}

void RegionCommands::mnuAreawindow_Click()
{
    writeRegion(200, 20, 200, 350);
    component().UseRegion(Variant::boolean(true));
    displayPicture(*window_.Picture1, component().CaptureActiveWindow());
    component().UseRegion(Variant::boolean(false));
    window_.show();
}

void RegionCommands::mnubyhwnd_Click()
{
    // Doesn't touch UseRegion: the whole toolbar is captured because the region commands switch it
    // off when they finish.
    tessagrab::WindowHandle toolbar = windowHandleOf(*window_.Toolbar1);
    displayPicture(*window_.Picture1, component().CaptureWindow(toolbar));
}

void RegionCommands::mnuregionbyhwnd_Click()
{
    writeRegion(10, 5, 50, 30);
    component().UseRegion(Variant::boolean(true));
    tessagrab::WindowHandle toolbar = windowHandleOf(*window_.Toolbar1);
    displayPicture(*window_.Picture1, component().CaptureWindow(toolbar));
    component().UseRegion(Variant::boolean(false));
}
