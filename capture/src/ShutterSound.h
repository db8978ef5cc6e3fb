#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace tessagrab {

// The desktop's shutter sound ("screen-capture" of the freedesktop sound
// theme) through libcanberra, played on a thread of its own so that a capture
// never waits for it. Where canberra cannot play, the X bell rings instead,
// on a connection of the sound's own. Nothing here ever fails a capture.
//
// Requests that come while a sound is still being started are merged into
// one: a hundred captures in a row do not queue a hundred sounds.
class ShutterSound {
public:
    // `displayName` (empty: $DISPLAY) is where the bell rings.
    explicit ShutterSound(std::string displayName);
    ~ShutterSound();
    ShutterSound(const ShutterSound&) = delete;
    ShutterSound& operator=(const ShutterSound&) = delete;

    // Starts the sound and returns at once.
    void play();

    class Player;

private:
    void run();

    std::string displayName_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool requested_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace tessagrab
