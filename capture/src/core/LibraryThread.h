#pragma once

#include "core/Sigpipe.h"

#include <pthread.h>

#include <thread>
#include <utility>

namespace tessagrab {

// Starts `body` on a thread of the library's own: with SIGPIPE blocked (see
// Sigpipe.h), which the threads it starts in turn inherit, and named `name`
// (at most 15 characters) for ps, top and debuggers.
template <typename Body>
std::thread startLibraryThread(const char* name, Body body)
{
    return std::thread([name, body = std::move(body)]() mutable {
        blockSigpipeInThisThread();
        pthread_setname_np(pthread_self(), name);
        body();
    });
}

} // namespace tessagrab
