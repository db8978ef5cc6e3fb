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

bool sigpipePending()
{
    sigset_t pending;
    sigemptyset(&pending);
    return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

} // namespace

SigpipeHeldBack::SigpipeHeldBack()
{
    const sigset_t set = onlySigpipe();
    pthread_sigmask(SIG_BLOCK, &set, &previousMask_);
    pendingBefore_ = sigpipePending();
}

SigpipeHeldBack::~SigpipeHeldBack()
{
    if (sigismember(&previousMask_, SIGPIPE) == 1)
        return; // the host blocks it itself: nothing of ours to undo
    if (!pendingBefore_ && sigpipePending()) {
        const sigset_t set = onlySigpipe();
        const timespec now{};
        sigtimedwait(&set, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}

} // namespace tessagrab
