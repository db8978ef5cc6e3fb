#pragma once

#include "x11/ShmSegment.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tessagrab {

class XcbConnection;

// The shared-memory segments for MIT-SHM images.
//
// acquire() lends a segment; the lender (a shared_ptr) gives it back to the
// pool when the last copy goes away, so a picture can own the segment its
// pixels were captured into and the next capture reuses it. A segment that
// outlives the pool is unmapped when its last holder lets go. Lending and
// giving back may happen on different threads.
//
// A new segment costs several milliseconds before its first image is done:
// the server and this process first touch each of its pages. So a thread of
// the pool's own keeps one spare ready ahead of need, faulted in on both
// sides: the first screenful a little after the pool is made (not while the
// program that made it starts up), and another of the last size asked for
// whenever a caller that keeps its pictures has taken the last free one.
// Free segments are kept up to a budget in bytes, not in number, so that
// many small ones and a few large ones cost the same memory.
//
// The connection's ShmSegmentMaker makes the segments; none is left behind
// when the process ends.
class ShmSegmentPool {
public:
    // Makes a first screenful on its own thread a little later when
    // `connection` has shared memory, unless a capture needs one first.
    // Reads nothing from the server itself: the thread asks whether shared
    // memory works only when it is about to make that screenful.
    explicit ShmSegmentPool(const XcbConnection& connection);
    ~ShmSegmentPool();
    ShmSegmentPool(const ShmSegmentPool&) = delete;
    ShmSegmentPool& operator=(const ShmSegmentPool&) = delete;

    // A segment of at least `bytes`, or null when none can be had (then the
    // caller takes the image without shared memory).
    std::shared_ptr<const ShmSegment> acquire(std::size_t bytes);
    // The segment that keeps `picture`'s pixels, lent again for `bytes`,
    // when this pool lent it, nothing else holds it, and it is not much
    // larger than needed; else null. The server writes into it while
    // `picture` still holds it: its pixels are then no longer its own.
    std::shared_ptr<const ShmSegment> lendAgain(const Picture& picture, std::size_t bytes);
    // Called when the image a segment was acquired for has come: then a
    // spare that the acquire found missing is made.
    void captureDone();

    // Bytes of free segments kept for reuse, in screenfuls.
    static constexpr std::size_t keptScreenfuls = 3;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace tessagrab
