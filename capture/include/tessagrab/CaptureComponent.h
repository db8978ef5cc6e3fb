#pragma once

#include <tessagrab/Export.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <tessagrab/CaptureError.h>
#include <tessagrab/Capturer.h>
#include <tessagrab/Variant.h>

namespace tessagrab {

// A window to capture: its 32-bit X window id.
using WindowHandle = std::uint32_t;

// The screen-capture component: settings, a region, and the capture calls.
//
// Each property is read by the member without arguments and written by the
// one taking a Variant; every member throws CaptureError when it fails. A
// capture call returns only when the capture is complete, the delay and any
// marking by the user included, and gives a Variant holding the picture.
class TESSAGRAB_EXPORT CaptureComponent {
public:
    virtual ~CaptureComponent() = default;

    // Milliseconds waited before each capture; a number.
    virtual Variant Delay() = 0;
    virtual void Delay(const Variant& milliseconds) = 0;

    // Switches, Booleans (true -1, false 0).
    virtual Variant PlaySound() = 0;              // play the shutter sound on each capture
    virtual void PlaySound(const Variant& on) = 0;
    virtual Variant ClientAreaOnly() = 0;         // a window's client area, without its frame
    virtual void ClientAreaOnly(const Variant& on) = 0;
    virtual Variant CaptureMousePointer() = 0;    // draw the pointer into the picture
    virtual void CaptureMousePointer(const Variant& on) = 0;
    virtual Variant CopyToClipboard() = 0;        // put each capture on the clipboard
    virtual void CopyToClipboard(const Variant& on) = 0;

    // The region, in pixels from the top-left corner of the surface being
    // captured. While UseRegion is true, CaptureDesktop, CaptureActiveWindow
    // and CaptureWindow take only the region. UseRegion is false when the
    // component is created.
    virtual Variant RegionLeft() = 0;
    virtual void RegionLeft(const Variant& pixels) = 0;
    virtual Variant RegionTop() = 0;
    virtual void RegionTop(const Variant& pixels) = 0;
    virtual Variant RegionWidth() = 0;
    virtual void RegionWidth(const Variant& pixels) = 0;
    virtual Variant RegionHeight() = 0;
    virtual void RegionHeight(const Variant& pixels) = 0;
    virtual Variant UseRegion() = 0;
    virtual void UseRegion(const Variant& on) = 0;

    // The whole desktop, every monitor.
    virtual Variant CaptureDesktop() = 0;
    // The active window, with its frame unless ClientAreaOnly is true.
    virtual Variant CaptureActiveWindow() = 0;
    // A rectangle that the user marks on the frozen screen; empty when the
    // user cancels.
    virtual Variant CaptureArea() = 0;
    // What is visible of the window with this id. The id is not written back.
    virtual Variant CaptureWindow(WindowHandle& window) = 0;

    // The picture that the latest capture returned; empty before the first.
    virtual Variant CapturedPicture() = 0;
    // The component's version, as text.
    virtual Variant Version() = 0;
};

// The X11 component, on its own connection to `displayName` (null: $DISPLAY).
// Throws CaptureError("CaptureComponent", ...) when the display cannot be opened.
//
// Defaults when created: Delay 0; PlaySound, ClientAreaOnly,
// CaptureMousePointer, CopyToClipboard and UseRegion false; the region
// (0, 0, 0 x 0).
//
// Values written: switches take any number (non-zero is true) and read back
// as Booleans. Delay takes any number and reads back as written (a
// non-finite one as 0); a negative or non-finite delay waits not at all, and
// waits are cut to one minute. Region values are rounded half to even to
// whole pixels and must fit 32 bits. Text or a picture is refused with a
// CaptureError naming the member.
//
// Captures: CaptureDesktop takes the root window, every monitor;
// CaptureActiveWindow the window of _NET_ACTIVE_WINDOW, or without a window
// manager the input focus's top-level window, with its frame unless
// ClientAreaOnly, client-side shadows (_GTK_FRAME_EXTENTS) left out;
// CaptureWindow what is on screen where that window is, child windows and
// windows above it included. A region reaching past the surface's edge
// gives the part on it; one wholly off it, or without positive size, fails.
// The pointer is drawn in when CaptureMousePointer is true and the server
// has XFixes.
//
// CaptureArea takes the whole screen once (the pointer in it as
// CaptureMousePointer asks), shows it frozen and dimmed over every monitor
// and lets the user drag a rectangle with the left button; arrow keys move
// its free corner by 1 pixel (with Shift by 10) and start one at the pointer,
// Return accepts. Escape, the right button or a click without a drag cancel:
// an empty Variant then, and CapturedPicture stays as it was. It fails when
// another program holds the pointer or keyboard grab for more than a second.
//
// CopyToClipboard: each capture becomes the CLIPBOARD content (image/png,
// image/bmp), served from a thread of the component's own while it lives and
// handed to a clipboard manager, if one runs, when it is destroyed.
// PlaySound: each capture starts the "screen-capture" sound of the desktop's
// sound theme without waiting for it, or rings the bell where no sound can
// play. Neither ever makes a capture fail.
TESSAGRAB_EXPORT std::unique_ptr<CaptureComponent> createX11CaptureComponent(const char* displayName = nullptr);

// The component for the session this program runs in (Capturer::open()),
// with the same defaults and rules. Throws CaptureError("CaptureComponent", ...)
// when no session can be reached.
TESSAGRAB_EXPORT std::unique_ptr<CaptureComponent> createCaptureComponent();

// The component over `capturer`; `whileWaiting` (may be empty) runs every
// few milliseconds while a Delay passes, e.g. to keep a window painted.
TESSAGRAB_EXPORT std::unique_ptr<CaptureComponent> createCaptureComponent(Capturer capturer, std::function<void()> whileWaiting);

} // namespace tessagrab
