#pragma once

#include <tessagrab/Export.h>

#include <tessagrab/CaptureError.h>
#include <tessagrab/Picture.h>
#include <tessagrab/Rect.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessagrab {

class Backend;

// A window to capture: its 32-bit X window id.
using WindowId = std::uint32_t;

// Whether a top-level window is taken with the window manager's frame.
enum class Frame { Include, ClientOnly };

// How one capture is taken.
struct CaptureOptions {
    // Only this part, in pixels from the top-left corner of what is captured
    // (the desktop, the window, the monitor); a part reaching past its edge is
    // cut to it. Ignored by area().
    std::optional<Rect> region;
    // Waited before the capture; nothing when zero or negative, at most one minute.
    std::chrono::microseconds delay{0};
    // Draw the mouse pointer into the picture.
    bool pointer = false;
    // Called every few milliseconds while the delay runs (a program with a
    // window repaints it here); may be empty.
    std::function<void()> whileWaiting;
    // A picture the caller is done with, or null. When nothing else holds its
    // pixels, the capture may write the new picture into their memory: the
    // server then writes into memory that is still cached, not into memory
    // that has cooled down. Afterwards *reuse is the null picture when its
    // memory was taken (for the new picture, or by a capture that failed once
    // the server could have written into it), else as it was, pixels intact.
    //   picture = capturer.desktop({.reuse = &picture});
    Picture* reuse = nullptr;
};

// One monitor of the desktop.
struct Monitor {
    std::string name;   // the output's name: "HDMI-1", "HEADLESS-1"
    Rect area;          // in desktop pixels, from the desktop's top-left corner
    bool primary = false;
};

// Takes pictures of the screen of one display server session.
//
// Each capture returns the picture, or throws CaptureError naming the call
// ("desktop", "window", ...) and the reason. A Capturer is used from one
// thread at a time; the pictures it returns may go to any thread.
class TESSAGRAB_EXPORT Capturer {
public:
    // The session this program runs in: Wayland when WAYLAND_DISPLAY (or
    // $XDG_RUNTIME_DIR/wayland-0) answers, else X11 on $DISPLAY;
    // TESSAGRAB_BACKEND=x11|wayland picks one (portal: Wayland through the
    // desktop portal alone). Throws CaptureError when none can be reached.
    //
    // On Wayland a picture has the size of what it shows in layout pixels
    // (xdg-output's logical coordinates) times the layout's scale, the
    // largest scale of its outputs: on one output of scale 2 it has the
    // output's own buffer pixels, twice the layout size each way; an output
    // of a smaller scale is enlarged to it. Regions, monitors and window
    // places are in layout pixels. Windows are X windows under XWayland, by
    // their X ids; the active window is known where sway's IPC ($SWAYSOCK)
    // tells it. Through the portal (compositors without wlroots screen-copy)
    // the pointer is never in the picture, and area() marks through the
    // desktop's own tool.
    static Capturer open();
    // X11 on `displayName` (null: $DISPLAY).
    static Capturer openX11(const char* displayName = nullptr);

    explicit Capturer(std::unique_ptr<Backend> backend);
    Capturer(Capturer&&) noexcept;
    Capturer& operator=(Capturer&&) noexcept;
    ~Capturer();

    // The whole desktop, every monitor.
    Picture desktop(const CaptureOptions& options = {}) const;
    // The window the user works in, with or without its frame.
    Picture activeWindow(Frame frame = Frame::Include, const CaptureOptions& options = {}) const;
    // What is on screen where the window with this id is.
    Picture window(WindowId window, const CaptureOptions& options = {}) const;
    // One monitor, as monitors() lists it.
    Picture monitor(const Monitor& monitor, const CaptureOptions& options = {}) const;
    // A rectangle that the user marks on the frozen screen; nothing when the
    // user cancels.
    std::optional<Picture> area(const CaptureOptions& options = {}) const;

    // The monitors, in the display server's order.
    std::vector<Monitor> monitors() const;

    // What the pictures come from, e.g. "X11 on :0".
    std::string backendName() const;

    // For ClipboardOffer and ShutterSound, which reach the same session.
    Backend& backend() const { return *backend_; }

private:
    std::unique_ptr<Backend> backend_;
};

// The library's version, e.g. "1.0.0".
TESSAGRAB_EXPORT std::string version();

} // namespace tessagrab
