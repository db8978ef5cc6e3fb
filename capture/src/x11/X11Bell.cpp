#include "x11/X11Bell.h"

#include "core/CaptureFailure.h"
#include "x11/XcbHandles.h"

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
    // A checked request waits until the server has rung: a program that rings
    // and exits at once would otherwise close the connection first, and the
    // server may drop the unread request with it.
    xcb_connection_t* c = connection_->get();
    const XcbError ignored(xcb_request_check(c, xcb_bell_checked(c, 0)));
}

} // namespace tessagrab
