#pragma once

// The capture library's reply and XID holders (XcbReply, XidHolder).
#include "x11/XcbHandles.h"

#include <xcb/xcb.h>

#include <memory>

// The connection that the screen-settling code opens for itself.
namespace settling {

struct Disconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

// A connection of our own to $DISPLAY, the server Qt uses: the program has
// no other display setting. Check hasError() before using it.
class OwnConnection {
public:
    OwnConnection() : connection_(xcb_connect(nullptr, nullptr)) {}

    xcb_connection_t* get() const { return connection_.get(); }
    bool hasError() const { return xcb_connection_has_error(connection_.get()) != 0; }

private:
    std::unique_ptr<xcb_connection_t, Disconnect> connection_;
};

// Waits until the server has handled everything sent on `connection` before:
// any request with a reply will do, its reply comes after all of them.
inline void roundTrip(xcb_connection_t* connection)
{
    tessagrab::XcbReply<xcb_get_input_focus_reply_t>(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

} // namespace settling
