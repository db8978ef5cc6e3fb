/*
 * Plays the capture sound for a Capturer: the constructor takes the backend's bell, or a silent
 * one if there is none, and hands it to a Player, whose thread does the work.
 */
#include <tessagrab/ShutterSound.h>

#include "core/CaptureFailure.h"
#include "sound/SoundThread.h"

#include <tessagrab/Capturer.h>

namespace tessagrab {

class ShutterSound::Player : public SoundThread {
public:
    using SoundThread::SoundThread;
};

namespace {

// A bell that never rings, for sessions without one.
struct SilentBell final : Bell {
    void ring() override {}
};

} // namespace

ShutterSound::ShutterSound(const Capturer& capturer)
{
    try {
        std::unique_ptr<Bell> bell = capturer.backend().bell();
        if (!bell)
            bell = std::make_unique<SilentBell>();
        player_ = std::make_unique<Player>(std::move(bell));
    } catch (const CaptureFailure& failure) {
        throw CaptureError("sound", failure.what());
    }
}

// Defaulted here, where Player is a complete type and so can be deleted.
ShutterSound::~ShutterSound() = default;
ShutterSound::ShutterSound(ShutterSound&&) noexcept = default;
ShutterSound& ShutterSound::operator=(ShutterSound&&) noexcept = default;

void ShutterSound::play()
{
    player_->play();
}

} // namespace tessagrab
