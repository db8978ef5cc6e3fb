#pragma once

#include "x11/XcbHandles.h"

#include <tessagrab/Picture.h>

#include <xcb/shm.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tessagrab {

// Memory shared with the X server: mapped here and attached there, both
// undone when it goes away. A picture whose pixels lie in it keeps it as its
// storage.
struct ShmSegment : Picture::Storage {
    enum class Kind { FileBacked, SystemV };

    ShmSegment(XidHolder<xcb_shm_seg_t, xcb_shm_detach> serverSide, void* address, std::size_t size, Kind kind)
        : serverSide(std::move(serverSide)), address(address), size(size), kind(kind) {}
    ~ShmSegment() override;
    ShmSegment(const ShmSegment&) = delete;
    ShmSegment& operator=(const ShmSegment&) = delete;

    xcb_shm_seg_t id() const { return serverSide.get(); }

    XidHolder<xcb_shm_seg_t, xcb_shm_detach> serverSide;
    void* address;
    std::size_t size;
    Kind kind;
    std::uint64_t lastLent = 0;  // the pool's count of loans when it was last lent: how warm it is
    // The pool that lent it, which alone may lend it again: its id names the
    // segment on that pool's connection only. Expires with the pool.
    std::weak_ptr<const void> lender;
};

// Makes segments and has the server attach them, in the one way that is
// safe with this server.
//
// On a local socket with MIT-SHM 1.2 the memory goes to the server as a file
// descriptor (a memfd): no id is shared, so it makes no difference whether
// server and program live in the same IPC namespace. Otherwise it goes by
// System V id, which names another segment altogether when the server is in
// another IPC namespace (a container, a sandbox) or on another machine and
// one of its own has the same id: each such attach is proved before it is
// trusted, by having the server read back a random token that only our
// segment holds.
class ShmSegmentMaker {
public:
    ShmSegmentMaker() = default;
    ShmSegmentMaker(xcb_connection_t* connection, xcb_window_t root, ShmSegment::Kind kind)
        : connection_(connection), root_(root), kind_(kind) {}

    // A segment of at least `bytes` (rounded up to pages), or null when the
    // server cannot attach one of ours.
    std::unique_ptr<ShmSegment> make(std::size_t bytes) const;

    ShmSegment::Kind kind() const { return kind_; }

private:
    std::unique_ptr<ShmSegment> makeFileBacked(std::size_t size) const;
    std::unique_ptr<ShmSegment> makeSystemV(std::size_t size) const;
    // True when the segment attached as `id` at `address` is ours.
    bool reachesOurMemory(xcb_shm_seg_t id, void* address) const;

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    ShmSegment::Kind kind_ = ShmSegment::Kind::SystemV;
};

} // namespace tessagrab
