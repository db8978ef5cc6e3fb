#pragma once

#include "backend/Backend.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace tessagrab {

// The shutter sound ("screen-capture" of the freedesktop sound theme)
// through libcanberra, played on a thread of its own so that a capture never
// waits for it. Where canberra cannot play, `bell` rings instead. Nothing
// here ever fails a capture.
//
// A sound starts at most once per `minimumInterval`; requests in between are
// dropped, as the sound is still playing: a hundred captures in a row do not
// queue a hundred sounds, nor keep a thread busy opening the sound card.
class SoundThread {
public:
    static constexpr std::chrono::milliseconds defaultMinimumInterval{150};

    explicit SoundThread(std::unique_ptr<Bell> bell,
                         std::chrono::milliseconds minimumInterval = defaultMinimumInterval);
    ~SoundThread();
    SoundThread(const SoundThread&) = delete;
    SoundThread& operator=(const SoundThread&) = delete;

    // Starts the sound and returns at once.
    void play();

private:
    void run();

    std::unique_ptr<Bell> bell_; // used on the thread only
    std::chrono::milliseconds minimumInterval_;
    std::mutex mutex_;
    std::optional<std::chrono::steady_clock::time_point> lastStart_;
    std::condition_variable wake_;
    bool requested_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace tessagrab
