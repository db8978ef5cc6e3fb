#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

namespace tessagrab {

struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};

// A reply or error from libxcb, which the caller must free().
template <typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;
using XcbError = XcbReply<xcb_generic_error_t>;

// Waits for the reply to `cookie`; on failure the reply is null and `error`
// holds the X error (or stays null when the connection broke).
template <typename Reply, typename Cookie>
XcbReply<Reply> takeReply(Reply* (*replyFunction)(xcb_connection_t*, Cookie, xcb_generic_error_t**),
                          xcb_connection_t* connection, Cookie cookie, XcbError& error)
{
    xcb_generic_error_t* raw = nullptr;
    XcbReply<Reply> reply(replyFunction(connection, cookie, &raw));
    error.reset(raw);
    return reply;
}

// "BadWindow (3)", for messages.
std::string errorName(const xcb_generic_error_t* error);

// Sends nothing itself: waits for the answer to a checked request, its
// error or null.
inline XcbError checkedError(xcb_connection_t* connection, xcb_void_cookie_t cookie)
{
    return XcbError(xcb_request_check(connection, cookie));
}

// Releases a pointer or keyboard grab when it goes (xcb_ungrab_pointer,
// xcb_ungrab_keyboard), and sends the release at once.
template <auto Ungrab>
class GrabHolder {
public:
    explicit GrabHolder(xcb_connection_t* connection) : connection_(connection) {}
    ~GrabHolder()
    {
        Ungrab(connection_, XCB_CURRENT_TIME);
        xcb_flush(connection_);
    }
    GrabHolder(const GrabHolder&) = delete;
    GrabHolder& operator=(const GrabHolder&) = delete;

private:
    xcb_connection_t* connection_;
};

// Waits, when it goes, until the server has carried out everything sent
// before: what was destroyed is gone from the screen by then.
class SyncOnExit {
public:
    explicit SyncOnExit(xcb_connection_t* connection) : connection_(connection) {}
    ~SyncOnExit()
    {
        XcbError error;
        takeReply(xcb_get_input_focus_reply, connection_, xcb_get_input_focus(connection_), error);
    }
    SyncOnExit(const SyncOnExit&) = delete;
    SyncOnExit& operator=(const SyncOnExit&) = delete;

private:
    xcb_connection_t* connection_;
};

// A server-side resource id that is released when the holder goes away:
// Release is the request that frees it (xcb_destroy_window, xcb_free_gc,
// xcb_shm_detach, ...). Move-only.
template <typename Id, auto Release>
class XidHolder {
public:
    XidHolder() = default;
    XidHolder(xcb_connection_t* connection, Id id) : connection_(connection), id_(id) {}
    ~XidHolder() { reset(); }
    XidHolder(XidHolder&& other) noexcept
        : connection_(other.connection_), id_(std::exchange(other.id_, Id{})) {}
    XidHolder& operator=(XidHolder&& other) noexcept
    {
        if (this != &other) {
            reset();
            connection_ = other.connection_;
            id_ = std::exchange(other.id_, Id{});
        }
        return *this;
    }
    XidHolder(const XidHolder&) = delete;
    XidHolder& operator=(const XidHolder&) = delete;

    Id get() const { return id_; }
    explicit operator bool() const { return id_ != Id{}; }

    // Forgets the id without releasing it (the server already did).
    Id release() { return std::exchange(id_, Id{}); }

    void reset()
    {
        if (id_ != Id{})
            Release(connection_, std::exchange(id_, Id{}));
    }

private:
    xcb_connection_t* connection_ = nullptr;
    Id id_{};
};

} // namespace tessagrab
