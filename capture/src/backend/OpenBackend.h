#pragma once

#include "backend/Backend.h"

#include <memory>

namespace tessagrab {

// The backend for the session this program runs in, as Capturer::open()
// describes it. Throws CaptureFailure when none can be reached.
std::unique_ptr<Backend> openBackend();

// The X11 backend on `displayName` (null: $DISPLAY).
std::unique_ptr<Backend> openX11Backend(const char* displayName);

// The Wayland backend on `displayName` (null: $WAYLAND_DISPLAY, else wayland-0).
std::unique_ptr<Backend> openWaylandBackend(const char* displayName);

// The Wayland backend through the desktop portal alone, as on a compositor
// without screen-copy (TESSAGRAB_BACKEND=portal).
std::unique_ptr<Backend> openPortalBackend(const char* displayName);

} // namespace tessagrab
