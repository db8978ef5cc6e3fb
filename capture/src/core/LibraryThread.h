#pragma once

#include "core/Sigpipe.h"

#include <pthread.h>

#include <thread>
#include <utility>

namespace tessagrab {

// Starts `body` on a thread of the library's own: with SIGPIPE blocked from
// its first instruction on (see Sigpipe.h), which the threads it starts in
// turn inherit, and named `name` (at most 15 characters) for ps, top and
// debuggers by the time this returns.
template <typename Body>
std::thread startLibraryThread(const char* name, Body body)
{
    std::thread thread;
    {
        // A new thread starts with its creator's signal mask.
        const SigpipeHeldBack blocked;
        thread = std::thread(std::move(body));
    }
    pthread_setname_np(thread.native_handle(), name);
    return thread;
}

} // namespace tessagrab
