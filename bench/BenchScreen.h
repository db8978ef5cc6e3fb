#pragma once

#include "XvfbServer.h"

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessagrab::bench {

// A private Xvfb of a given size with colourful content (gradients and a
// few windows), and a bare connection to it with a shared-memory segment of
// one screenful attached: what the floors of a capture are measured with.
class BenchScreen {
public:
    BenchScreen(int width, int height);
    ~BenchScreen();
    BenchScreen(const BenchScreen&) = delete;
    BenchScreen& operator=(const BenchScreen&) = delete;

    const testing::XvfbServer& server() const { return server_; }
    int width() const { return width_; }
    int height() const { return height_; }
    std::size_t screenBytes() const { return std::size_t(width_) * std::size_t(height_) * 4; }

    // The server's own copy of a rectangle into our segment: one
    // ShmGetImage and its reply. No X11 client can take a picture faster.
    void serverCopy(int x, int y, int width, int height);
    // The same copy of the whole screen into the next of `count` segments
    // in turn: what a caller that keeps its last count - 1 pictures costs
    // the server, whose writes then go to memory no cache holds.
    void serverCopyInTurn(std::size_t count);
    // One request and its reply, with no pixels.
    void roundTrip();

private:
    struct Attached {
        void* address;
        xcb_shm_seg_t id;
    };
    static Attached attach(xcb_connection_t* connection, std::size_t bytes);
    void copyInto(xcb_shm_seg_t segment);

    testing::XvfbServer server_;
    int width_;
    int height_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    void* address_ = nullptr;
    xcb_shm_seg_t segment_ = 0;
    std::vector<Attached> inTurn_;  // for serverCopyInTurn
    std::size_t next_ = 0;
};

} // namespace tessagrab::bench
