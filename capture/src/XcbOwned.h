#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <utility>

namespace tessagrab {

// A reply or event from libxcb, freed with free().
struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T>
using OwnedReply = std::unique_ptr<T, FreeDeleter>;

// A connection of our own, disconnected when it goes.
struct ConnectionCloser {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using OwnedConnection = std::unique_ptr<xcb_connection_t, ConnectionCloser>;

// A server resource (window, pixmap, GC, font, cursor), freed by `Free` when
// the holder goes. Move-only.
template <auto Free>
class OwnedXid {
public:
    OwnedXid() = default;
    OwnedXid(xcb_connection_t* connection, std::uint32_t id) : connection_(connection), id_(id) {}
    OwnedXid(OwnedXid&& other) noexcept
        : connection_(other.connection_), id_(std::exchange(other.id_, 0)) {}
    OwnedXid& operator=(OwnedXid&& other) noexcept
    {
        if (this != &other) {
            reset();
            connection_ = other.connection_;
            id_ = std::exchange(other.id_, 0);
        }
        return *this;
    }
    ~OwnedXid() { reset(); }

    std::uint32_t get() const { return id_; }
    void reset()
    {
        if (id_ != 0)
            Free(connection_, id_);
        id_ = 0;
    }

private:
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t id_ = 0;
};

using OwnedWindow = OwnedXid<&xcb_destroy_window>;
using OwnedPixmap = OwnedXid<&xcb_free_pixmap>;
using OwnedGc = OwnedXid<&xcb_free_gc>;
using OwnedFont = OwnedXid<&xcb_close_font>;
using OwnedCursor = OwnedXid<&xcb_free_cursor>;

} // namespace tessagrab
