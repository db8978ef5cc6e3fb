#pragma once

#include "wayland/ScreenCopy.h"
#include "wayland/WaylandConnection.h"
#include "backend/Backend.h"

#include <memory>
#include <optional>
#include <string>

namespace tessagrab {

class XcbConnection;

// Captures in a Wayland session: through the wlroots screen-copy protocol
// where the compositor has it, else through the desktop portal's Screenshot.
// Window ids are X window ids of programs under XWayland, found on $DISPLAY.
class WaylandBackend final : public Backend {
public:
    enum class Path { Automatic, Portal };
    // Throws CaptureFailure when no compositor answers on `displayName`
    // (null: $WAYLAND_DISPLAY), or when it offers neither way to its screen.
    explicit WaylandBackend(const char* displayName, Path path = Path::Automatic);
    ~WaylandBackend() override;

    std::string name() const override;
    Picture desktop(const std::optional<Rect>& region, bool pointer, Picture* reuse) override;
    Picture activeWindow(Frame frame, const std::optional<Rect>& region, bool pointer, Picture* reuse) override;
    Picture window(WindowId window, const std::optional<Rect>& region, bool pointer, Picture* reuse) override;
    std::optional<Picture> area(bool pointer) override;
    std::vector<Monitor> monitors() override;
    int connectionFd() const override;
    void checkConnection() const override;
    std::unique_ptr<ClipboardService> clipboard() override;
    std::unique_ptr<Bell> bell() override;

private:
    // `surface` in layout coordinates; the region, if any, relative to it.
    Picture captureSurface(const Rect& surface, const std::optional<Rect>& region, const char* surfaceName,
                           bool pointer);
    Picture captureLayout(const Rect& area, bool pointer);
    std::string compositor() const;
    const XcbConnection& xwayland();

    // checkConnection() reads what has arrived: a hang-up shows only then.
    mutable WaylandConnection connection_;
    std::optional<ScreenCopy> screenCopy_;
    bool portal_ = false;
    std::unique_ptr<XcbConnection> xwayland_;
};

} // namespace tessagrab
