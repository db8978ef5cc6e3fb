#pragma once

#include <cstdint>

namespace tessagrab {

// Repeats a held key as X11's autorepeat does, at the rate and after the
// delay that the compositor tells (wl_keyboard.repeat_info; rate 0: no
// repeat). Its clock is a timerfd that an event loop polls beside the
// display; nothing repeats once the key is released, the keyboard leaves,
// or this object goes.
class KeyRepeat {
public:
    // Throws CaptureFailure when the system gives no timer.
    KeyRepeat();
    ~KeyRepeat();
    KeyRepeat(const KeyRepeat&) = delete;
    KeyRepeat& operator=(const KeyRepeat&) = delete;

    // Repeats per second, and milliseconds from the press to the first.
    void setRate(int perSecond, int delayMilliseconds);
    // `key` went down: it repeats from now on, as long as it is held.
    void press(std::uint32_t key);
    // `key` went up: the repeat stops when it was that key.
    void release(std::uint32_t key);
    void stop();

    // Readable when repeats are due.
    int fd() const { return fd_; }
    // The repeats that came due since the last call (none once stopped),
    // all of the key `key()`.
    int takeDue();
    std::uint32_t key() const { return key_; }

private:
    int fd_ = -1;
    int perSecond_ = 25;  // X11's defaults until the compositor tells
    int delayMilliseconds_ = 600;
    std::uint32_t key_ = 0;
    bool held_ = false;
};

} // namespace tessagrab
