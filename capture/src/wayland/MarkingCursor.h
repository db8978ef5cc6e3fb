#pragma once

#include "wayland/WaylandHandles.h"

#include <cstdint>
#include <memory>

struct wl_compositor;
struct wl_cursor_theme;
struct wl_pointer;
struct wl_shm;
struct wl_surface;

namespace tessagrab {

// The crosshair that the pointer shows over the marking's surfaces, as on
// X11: "crosshair" (else "cross") from the user's cursor theme, the one
// that XCURSOR_THEME names (the default theme without it) at XCURSOR_SIZE
// (24 without it), times `scale` for outputs of that scale. Where no theme
// has one, the pointer keeps whatever the compositor shows.
class MarkingCursor {
public:
    MarkingCursor(wl_compositor* compositor, wl_shm* shm, int scale);
    ~MarkingCursor();
    MarkingCursor(const MarkingCursor&) = delete;
    MarkingCursor& operator=(const MarkingCursor&) = delete;

    // On the pointer that entered a surface of ours with `serial`.
    void show(wl_pointer* pointer, std::uint32_t serial) const;

private:
    struct ThemeFree {
        void operator()(wl_cursor_theme* theme) const;
    };
    std::unique_ptr<wl_cursor_theme, ThemeFree> theme_;
    ProxyHolder<wl_surface> surface_;
    int hotspotX_ = 0;  // in surface coordinates
    int hotspotY_ = 0;
};

} // namespace tessagrab
