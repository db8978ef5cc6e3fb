#include "core/Sigpipe.h"

#include <pthread.h>

#include <ctime>

namespace tessagrab {

namespace {

sigset_t onlySigpipe()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    return set;
}

} // namespace

sigset_t SigpipeHeldBack::block()
{
    const sigset_t set = onlySigpipe();
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &set, &previous);
    return previous;
}

SigpipeHeldBack::SigpipeHeldBack(std::function<bool()> mayHaveRaised) : mayHaveRaised_(std::move(mayHaveRaised)) {}

SigpipeHeldBack::~SigpipeHeldBack()
{
    if (sigismember(&previousMask_, SIGPIPE) == 1)
        return; // the host blocks it itself: nothing of ours to undo
    // Unblocked before, SIGPIPE could not have been pending then (it would
    // have been delivered): one pending now was raised meanwhile. Taken
    // off without asking first.
    if (!mayHaveRaised_ || mayHaveRaised_()) {
        const sigset_t set = onlySigpipe();
        const timespec now{};
        sigtimedwait(&set, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}

} // namespace tessagrab
