#include "x11/X11Bell.h"

#include "core/CaptureFailure.h"

namespace tessagrab {

void X11Bell::ring()
{
    if (!connection_) {
        try {
            connection_.emplace(displayName_.empty() ? nullptr : displayName_.c_str());
        } catch (const CaptureFailure&) {
            return; // no display, no bell: a sound never fails a capture
        }
    }
    xcb_bell(connection_->get(), 0);
    xcb_flush(connection_->get());
}

} // namespace tessagrab
