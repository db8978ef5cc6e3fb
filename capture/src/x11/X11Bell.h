#pragma once

#include "backend/Backend.h"
#include "x11/XcbConnection.h"

#include <optional>
#include <string>

namespace tessagrab {

// The X bell, on a connection of its own. It rings on the sound's thread,
// but connects when it is made, on the caller's: connecting reads the
// authority file through libXau, whose file name lives in a static buffer
// that a connection of the host's made at the same moment would share.
class X11Bell final : public Bell {
public:
    // `displayName` empty: $DISPLAY. Without a display the bell stays
    // silent: a sound never fails a capture.
    explicit X11Bell(const std::string& displayName);

    void ring() override;

private:
    std::optional<XcbConnection> connection_;
};

} // namespace tessagrab
