#pragma once

#include "x11/ShmSegment.h"

#include <cstddef>
#include <memory>

namespace tessagrab {

class XcbConnection;

// A small pool of shared-memory segments for MIT-SHM images.
//
// acquire() lends a segment; the lender (a shared_ptr) gives it back to the
// pool when the last copy goes away, so a picture can own the segment its
// pixels were captured into and the next capture reuses it. A segment that
// outlives the pool is unmapped when its last holder lets go. Lending and
// giving back may happen on different threads.
//
// The connection's ShmSegmentMaker makes the segments; none is left behind
// when the process ends.
class ShmSegmentPool {
public:
    // Starts with one screenful when `connection` has shared memory.
    explicit ShmSegmentPool(const XcbConnection& connection);
    ~ShmSegmentPool();
    ShmSegmentPool(const ShmSegmentPool&) = delete;
    ShmSegmentPool& operator=(const ShmSegmentPool&) = delete;

    // A segment of at least `bytes`, or null when none can be had (then the
    // caller takes the image without shared memory).
    std::shared_ptr<const ShmSegment> acquire(std::size_t bytes);

    // Segments kept for reuse while no picture holds them.
    static constexpr std::size_t keptSegments = 3;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace tessagrab
