#pragma once

#include "backend/Backend.h"
#include "core/Rect.h"
#include "x11/ScreenGrabber.h"
#include "x11/ShmSegmentPool.h"
#include "x11/XcbConnection.h"

#include <functional>
#include <string>

namespace tessagrab {

// Captures on an X11 display, on a connection of its own: the root window
// through MIT-SHM or GetImage, windows by where they lie on it, the marking
// on an overlay window, monitors through RandR.
class X11Backend final : public Backend {
public:
    // Throws CaptureFailure when the display cannot be opened.
    explicit X11Backend(const char* displayName);

    std::string name() const override;
    Picture desktop(const std::optional<Rect>& region, bool pointer, Picture* reuse) override;
    Picture activeWindow(Frame frame, const std::optional<Rect>& region, bool pointer, Picture* reuse) override;
    Picture window(WindowId window, const std::optional<Rect>& region, bool pointer, Picture* reuse) override;
    std::optional<Picture> area(bool pointer) override;
    std::vector<Monitor> monitors() override;
    int connectionFd() const override;
    void checkConnection() const override;
    // Only a write into a broken connection raises it, and XCB then marks
    // the connection broken.
    bool mayHaveRaisedSigpipe() const override;
    std::unique_ptr<ClipboardService> clipboard() override;
    std::unique_ptr<Bell> bell() override;

    // What the server offers this connection (shared memory, XFixes).
    const XcbConnection& connection() const { return connection_; }

private:
    // Takes in the root's size from the events read (and, with readNew,
    // those waiting on the socket); true when it changed. And the same by
    // asking the server: one round trip.
    bool noteScreenChanges(bool readNew) const;
    bool askScreenSize();
    // Captures the area `areaOfScreen` picks on the screen, checking that the
    // screen still has the size it had: one request and its reply when it does.
    Picture grabScreenArea(const std::function<Rect(const Rect& screen)>& areaOfScreen, bool pointer,
                           Picture* reuse);
    Picture grabWindowArea(const Rect& window, const Rect& screen, const std::optional<Rect>& region,
                           bool pointer, Picture* reuse, const char* surfaceName);

    std::string displayName_; // the server every connection of ours goes to
    XcbConnection connection_;
    ShmSegmentPool pool_;  // after the connection: goes before it
    ScreenGrabber grabber_;
    // The root's size as last seen; the connection check, which reads
    // events while a delay runs, keeps it too.
    mutable Rect screen_;
};

} // namespace tessagrab
