#pragma once

#include <tessagrab/Capturer.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessagrab {

// Serves pictures on the session's clipboard for as long as it lives.
class ClipboardService {
public:
    virtual ~ClipboardService() = default;
    // Puts `picture` on the clipboard; returns at once.
    virtual void offer(Picture picture) = 0;
    // Blocks while the offered picture is being put on the clipboard, calls
    // `onOwned` once it is there, then blocks until another program takes
    // the clipboard or the connection ends; returns right after `onOwned`
    // when a clipboard manager runs, which keeps the picture once the
    // service goes. Returns without calling `onOwned` when the clipboard
    // could not be taken. A service that cannot tell says it owns the
    // clipboard and returns.
    virtual void serveUntilTaken(const std::function<void()>& onOwned)
    {
        if (onOwned)
            onOwned();
    }
    // ClipboardOffer::setAside and putBack; a service that cannot lets the
    // picture be.
    virtual bool setAside(const Picture& /*picture*/) { return false; }
    virtual void putBack(Picture /*picture*/) {}
};

// What rings where no sound can be played.
class Bell {
public:
    virtual ~Bell() = default;
    virtual void ring() = 0;
};

// What the capture core asks of a display server: one implementation per
// kind of session (X11, Wayland). The core does the delay and the options;
// a backend only takes pictures, at once.
//
// Every call throws CaptureFailure (without the call's name: the core adds
// it) when it fails. Regions are relative to the surface's top-left corner
// and already known to be set; a backend clips them to the surface and
// refuses one that has no positive size or lies wholly off it, with the
// messages of regionOnSurface.
class Backend {
public:
    virtual ~Backend() = default;

    // E.g. "X11 on :0", "Wayland (wlroots screen-copy) on wayland-1".
    virtual std::string name() const = 0;

    // `reuse` is CaptureOptions::reuse: a backend may ignore it.
    virtual Picture desktop(const std::optional<Rect>& region, bool pointer, Picture* reuse) = 0;
    virtual Picture activeWindow(Frame frame, const std::optional<Rect>& region, bool pointer, Picture* reuse) = 0;
    virtual Picture window(WindowId window, const std::optional<Rect>& region, bool pointer, Picture* reuse) = 0;
    // Lets the user mark a rectangle; nothing when the user cancels.
    virtual std::optional<Picture> area(bool pointer) = 0;
    virtual std::vector<Monitor> monitors() = 0;

    // A file descriptor that turns readable or hangs up when the connection
    // to the server breaks (-1 when there is none), and the check whether it
    // has: the delay before a capture waits on both, so that it ends as soon
    // as the server goes away.
    virtual int connectionFd() const = 0;
    virtual void checkConnection() const = 0;
    // Whether a write of a call on the calling thread may have raised
    // SIGPIPE: where it cannot tell, true. Asked after every call, without
    // a system call.
    virtual bool mayHaveRaisedSigpipe() const { return true; }

    // A new owner of the session's clipboard, on a connection of its own.
    virtual std::unique_ptr<ClipboardService> clipboard() = 0;
    // A bell on a connection of its own; null when the session has none.
    virtual std::unique_ptr<Bell> bell() = 0;
};

} // namespace tessagrab
