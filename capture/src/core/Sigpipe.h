#pragma once

#include <signal.h>

namespace tessagrab {

// Writing to a display server that has gone away raises SIGPIPE, which ends
// the whole process unless the writing thread blocks it. Blocked, the write
// fails with EPIPE instead, which XCB and Wayland report as a broken
// connection, and the library throws as it should.

// For the threads the library starts: SIGPIPE stays blocked for their life.
void blockSigpipeInThisThread();

// For calls on the host's threads: SIGPIPE is blocked while the object
// lives; one raised meanwhile is taken off again, and the host's signal
// mask is restored.
class SigpipeHeldBack {
public:
    SigpipeHeldBack();
    ~SigpipeHeldBack();
    SigpipeHeldBack(const SigpipeHeldBack&) = delete;
    SigpipeHeldBack& operator=(const SigpipeHeldBack&) = delete;

private:
    sigset_t previousMask_;
    bool pendingBefore_ = false;
};

} // namespace tessagrab
