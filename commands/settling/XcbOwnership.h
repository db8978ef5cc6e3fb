#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

// What the screen-settling code holds on its own connection, released by
// the holder: the connection, replies, and a damage object.
namespace settling {

struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeDeleter>;

// Takes ownership of a reply that libxcb allocated (null stays null).
template <typename Reply>
ReplyPtr<Reply> own(Reply* reply)
{
    return ReplyPtr<Reply>(reply);
}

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
    own(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

} // namespace settling
