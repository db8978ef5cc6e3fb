#pragma once

#include "ClipboardOwner.h"
#include "Rect.h"
#include "ScreenGrabber.h"
#include "ShmSegmentPool.h"
#include "XcbAtoms.h"
#include "ShutterSound.h"
#include "XcbConnection.h"

#include <tessagrab/CaptureComponent.h>

#include <functional>
#include <memory>
#include <string>

namespace tessagrab {

// The capture component on its own XCB connection.
//
// Defaults when created: Delay 0, PlaySound, ClientAreaOnly,
// CaptureMousePointer, CopyToClipboard and UseRegion all false, the region
// (0, 0, 0 x 0).
//
// Delay: a negative or non-finite value means no wait (a non-finite one
// reads back as 0); waits longer than one minute (maxDelay) are cut to it.
// Switches: any non-zero number is true, and reads back as -1.
// Region values are rounded to whole pixels and must fit 32 bits.
//
// CopyToClipboard: from the first time it is switched on, the component
// serves the clipboard from a thread and connection of its own (ClipboardOwner)
// until it is destroyed; each capture taken while it is on replaces the content.
// PlaySound: likewise a sound thread (ShutterSound); the capture never waits for it.
// CaptureArea: the marking of AreaMarker on a capture of the whole screen; a
// cancel returns an empty Variant and leaves CapturedPicture as it was.
class X11CaptureComponent final : public CaptureComponent {
public:
    // Throws CaptureFailure when the display cannot be opened.
    explicit X11CaptureComponent(const char* displayName);

    Variant Delay() override;
    void Delay(const Variant& milliseconds) override;
    Variant PlaySound() override;
    void PlaySound(const Variant& on) override;
    Variant ClientAreaOnly() override;
    void ClientAreaOnly(const Variant& on) override;
    Variant CaptureMousePointer() override;
    void CaptureMousePointer(const Variant& on) override;
    Variant CopyToClipboard() override;
    void CopyToClipboard(const Variant& on) override;
    Variant RegionLeft() override;
    void RegionLeft(const Variant& pixels) override;
    Variant RegionTop() override;
    void RegionTop(const Variant& pixels) override;
    Variant RegionWidth() override;
    void RegionWidth(const Variant& pixels) override;
    Variant RegionHeight() override;
    void RegionHeight(const Variant& pixels) override;
    Variant UseRegion() override;
    void UseRegion(const Variant& on) override;

    Variant CaptureDesktop() override;
    Variant CaptureActiveWindow() override;
    Variant CaptureArea() override;
    Variant CaptureWindow(WindowHandle& window) override;
    Variant CapturedPicture() override;
    Variant Version() override;

    // The whole root window, without delay, region or pointer: what the
    // marking of an area shows frozen under the user's rectangle.
    Picture captureScreen();

    // For the parts of the component that talk to the server themselves.
    const XcbConnection& connection() const { return connection_; }
    const XcbAtoms& atoms() const { return atoms_; }

private:
    // Every successful capture ends here: it becomes CapturedPicture and the
    // value the capture call returns.
    Variant finishCapture(Picture picture);

    void waitForDelay() const;
    // The part of the screen to take from a surface (root coordinates):
    // the region on it while UseRegion is true, else all of it on the screen.
    Rect areaOf(const Rect& surface, const Rect& screen, const char* surfaceName) const;
    // Captures the area `areaOfScreen` picks on the screen, checking that the
    // screen still has the size it had: one round trip when it does.
    Picture grabScreenArea(const std::function<Rect(const Rect& screen)>& areaOfScreen, bool withPointer);
    Picture grabWindowArea(const Rect& window, const Rect& screen, const char* surfaceName);

    std::string displayName_; // the server every connection of ours goes to
    XcbConnection connection_;
    XcbAtoms atoms_;
    ShmSegmentPool pool_;  // after the connection: goes before it
    ScreenGrabber grabber_;
    Rect screen_;          // the root's size as last seen

    Variant delay_ = Variant::int16(0);
    bool playSound_ = false;
    bool clientAreaOnly_ = false;
    bool captureMousePointer_ = false;
    bool copyToClipboard_ = false;
    bool useRegion_ = false;
    Rect region_;
    Variant captured_;

    // Made when first switched on; they go before the connection and the pool.
    std::unique_ptr<ClipboardOwner> clipboard_;
    std::unique_ptr<ShutterSound> sound_;
};

} // namespace tessagrab
