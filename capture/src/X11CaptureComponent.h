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

// The capture component on its own XCB connection. Its defaults and rules
// for written values are those documented at createX11CaptureComponent.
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
