#pragma once

#include "backend/Backend.h"
#include "x11/XcbConnection.h"

#include <optional>
#include <string>

namespace tessagrab {

// The X bell, on a connection of its own that opens when it first rings:
// most desktops play the sound and never need it.
class X11Bell final : public Bell {
public:
    // `displayName` empty: $DISPLAY.
    explicit X11Bell(std::string displayName) : displayName_(std::move(displayName)) {}

    // Rings, or does nothing when the display cannot be reached.
    void ring() override;

private:
    std::string displayName_;
    std::optional<XcbConnection> connection_;
};

} // namespace tessagrab
