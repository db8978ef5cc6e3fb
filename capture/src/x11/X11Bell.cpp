#include "x11/X11Bell.h"

#include "core/CaptureFailure.h"

namespace tessagrab {

X11Bell::X11Bell(const std::string& displayName)
{
    try {
        connection_.emplace(displayName.empty() ? nullptr : displayName.c_str());
    } catch (const CaptureFailure&) {
    }
}

void X11Bell::ring()
{
    if (!connection_)
        return;
    xcb_bell(connection_->get(), 0);
    xcb_flush(connection_->get());
}

} // namespace tessagrab
