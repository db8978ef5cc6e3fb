#pragma once

#include <signal.h>

#include <functional>

namespace tessagrab {

// Writing to a display server that has gone away raises SIGPIPE, which ends
// the whole process unless the writing thread blocks it. Blocked, the write
// fails with EPIPE instead, which XCB and Wayland report as a broken
// connection, and the library throws as it should.

// SIGPIPE is blocked in the calling thread while the object lives (a thread
// started meanwhile keeps it blocked for life); one raised meanwhile is
// taken off again, and the caller's signal mask is restored. For calls on
// the host's threads, and for starting the library's own.
//
// Each step is a system call, and a small capture takes only a few dozen
// microseconds: `mayHaveRaised`, asked at the end, spares the look for a
// raised SIGPIPE when it says none can have been (no connection written
// to has broken).
class SigpipeHeldBack {
public:
    SigpipeHeldBack() = default;
    explicit SigpipeHeldBack(std::function<bool()> mayHaveRaised);
    ~SigpipeHeldBack();
    SigpipeHeldBack(const SigpipeHeldBack&) = delete;
    SigpipeHeldBack& operator=(const SigpipeHeldBack&) = delete;

private:
    sigset_t previousMask_ = block();
    std::function<bool()> mayHaveRaised_;

    // Blocks SIGPIPE; the mask before.
    static sigset_t block();
};

} // namespace tessagrab
