#pragma once

#include <tessagrab/Export.h>

#include <memory>

namespace tessagrab {

class Capturer;

// The desktop's shutter sound ("screen-capture" of the freedesktop sound
// theme), played on a thread of its own so that the caller never waits; the
// bell of the capturer's session rings where no sound can be played. Never
// fails once made.
class TESSAGRAB_EXPORT ShutterSound {
public:
    // Throws CaptureError("sound", ...) when the session cannot be reached.
    explicit ShutterSound(const Capturer& capturer);
    ~ShutterSound();
    ShutterSound(ShutterSound&&) noexcept;
    ShutterSound& operator=(ShutterSound&&) noexcept;

    // Starts the sound and returns at once; a sound at most every 150 ms.
    void play();

    class Player;

private:
    std::unique_ptr<Player> player_;
};

} // namespace tessagrab
