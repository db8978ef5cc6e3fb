#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace tessagrab {

// The desktop's shutter sound ("screen-capture" of the freedesktop sound
// theme) through libcanberra, played on a thread of its own so that a capture
// never waits for it. Where canberra cannot play, the X bell rings instead,
// on a connection of the sound's own. Nothing here ever fails a capture.
//
// A sound starts at most once per `minimumInterval`; requests in between are
// dropped, as the sound is still playing: a hundred captures in a row do not
// queue a hundred sounds, nor keep a thread busy opening the sound card.
class ShutterSound {
public:
    static constexpr std::chrono::milliseconds defaultMinimumInterval{150};

    // `displayName` (empty: $DISPLAY) is where the bell rings.
    explicit ShutterSound(std::string displayName,
                          std::chrono::milliseconds minimumInterval = defaultMinimumInterval);
    ~ShutterSound();
    ShutterSound(const ShutterSound&) = delete;
    ShutterSound& operator=(const ShutterSound&) = delete;

    // Starts the sound and returns at once.
    void play();

    class Player;

private:
    void run();

    std::string displayName_;
    std::chrono::milliseconds minimumInterval_;
    std::mutex mutex_;
    std::optional<std::chrono::steady_clock::time_point> lastStart_;
    std::condition_variable wake_;
    bool requested_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace tessagrab
